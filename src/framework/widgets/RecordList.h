#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace framework {

// Designer record lists: the settings of a window or a control, as records placed back to back with no
// header and no separators. A record is the property's name, one space, then the value; the value has no
// tag, so its width comes from the property's type in the target's table.
enum class PropertyType { Int64, Boolean, String, Double, Single, Color, FontUnits };

struct Color {
    std::array<std::uint8_t, 4> bytes{};  // in stored order
    // The stored word is little-endian 0x00RRGGBB.
    int Red() const { return bytes[2]; }
    int Green() const { return bytes[1]; }
    int Blue() const { return bytes[0]; }
    bool operator==(const Color&) const = default;
};

struct FontUnits {
    std::uint8_t value = 0;
    bool operator==(const FontUnits&) const = default;
};

using PropertyValue = std::variant<std::int64_t, bool, std::string, double, float, Color, FontUnits>;

struct Record {
    std::string name;
    PropertyValue value;
    bool operator==(const Record&) const = default;
};

using PropertyTypeTable = std::map<std::string, PropertyType, std::less<>>;

PropertyType TypeOf(const PropertyValue& value);

std::string EncodeRecordList(const std::vector<Record>& records);

// Raises InvalidRecordList for a truncated value, a name the table does not know, a count past the end or
// a Boolean that is neither 0 nor 1; it never reads past the end of the bytes.
std::vector<Record> DecodeRecordList(std::string_view bytes, const PropertyTypeTable& types);

// Something a record list can be applied to: a window or a control.
class PropertyTarget {
public:
    virtual ~PropertyTarget() = default;
    virtual const PropertyTypeTable& PropertyTypes() const = 0;
    virtual void ApplyProperty(const Record& record) = 0;
};

// Decodes the whole list first, so a malformed list changes nothing; then applies the records in order
// (a name that occurs twice is simply applied twice).
void SetProperties(PropertyTarget& target, std::string_view list);

}  // namespace framework

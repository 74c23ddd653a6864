/*
 * Encodes and decodes record lists, where each record is a name, a space and a value whose width
 * follows from its type. Encoding writes numbers in native byte order, which the static assertion
 * requires to be little-endian. Decoding walks the bytes with a bounds-checked Reader and looks up
 * each name's type in the caller's table. ReadValue then takes exactly that many bytes, so an
 * overrun raises InvalidRecordList instead of reading past the end.
 */
#include "framework/widgets/RecordList.h"

#include "framework/Exceptions.h"

#include <bit>
#include <cstring>

namespace framework {

namespace {

static_assert(std::endian::native == std::endian::little, "record lists are little-endian");

class InvalidRecordList : public RuntimeException {
public:
    explicit InvalidRecordList(const std::string& reason) : RuntimeException("Niepoprawna lista ustawień: " + reason) {}
};

template <typename T>
void Append(std::string& out, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ == bytes_.size(); }

    // pos_ never exceeds the size, so size minus pos_ cannot wrap; comparing this way also keeps a
    // huge count from overflowing pos_ + count.
    std::string_view Take(std::size_t count, const std::string& what) {
        if (count > bytes_.size() - pos_)
            throw InvalidRecordList(what + " sięga poza koniec listy (bajt " + std::to_string(pos_) + ")");
        std::string_view taken = bytes_.substr(pos_, count);
        pos_ += count;
        return taken;
    }

    template <typename T>
    T TakeValue(const std::string& what) {
        T value;
        std::memcpy(&value, Take(sizeof(T), what).data(), sizeof(T));
        return value;
    }

    // The name runs up to the next space anywhere ahead, so an encoded name must not contain a
    // space.
    std::string TakeName() {
        const std::size_t space = bytes_.find(' ', pos_);
        if (space == std::string_view::npos)
            throw InvalidRecordList("nazwa bez wartości (bajt " + std::to_string(pos_) + ")");
        std::string name(bytes_.substr(pos_, space - pos_));
        pos_ = space + 1;
        return name;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

PropertyValue ReadValue(Reader& in, PropertyType type, const std::string& name) {
    switch (type) {
    case PropertyType::Int64: return in.TakeValue<std::int64_t>(name);
    case PropertyType::Double: return in.TakeValue<double>(name);
    case PropertyType::Single: return in.TakeValue<float>(name);
    case PropertyType::Boolean: {
        const auto byte = in.TakeValue<std::uint8_t>(name);
        if (byte > 1) throw InvalidRecordList(name + ": wartość logiczna " + std::to_string(byte));
        return byte == 1;
    }
    // A String is a four-byte length followed by that many bytes. For example, "ab" under the name
    // Title encodes as "Title ", then 02 00 00 00, then "ab": 12 bytes in all.
    case PropertyType::String: {
        const auto count = in.TakeValue<std::uint32_t>(name);
        return std::string(in.Take(count, name));
    }
    case PropertyType::Color: {
        Color color;
        std::memcpy(color.bytes.data(), in.Take(4, name).data(), 4);
        return color;
    }
    case PropertyType::FontUnits: return FontUnits{in.TakeValue<std::uint8_t>(name)};
    }
    // Reached only for a type value outside the listed enumerators.
    throw InvalidRecordList(name + ": nieznany typ");
}

}  // namespace

PropertyType TypeOf(const PropertyValue& value) {
    // Must list the types in the order of PropertyValue's alternatives, because index() counts in
    // that order.
    static constexpr PropertyType kByIndex[] = {PropertyType::Int64,  PropertyType::Boolean, PropertyType::String,
                                                PropertyType::Double, PropertyType::Single,  PropertyType::Color,
                                                PropertyType::FontUnits};
    return kByIndex[value.index()];
}

std::string EncodeRecordList(const std::vector<Record>& records) {
    std::string out;
    for (const Record& record : records) {
        out += record.name;
        out += ' ';
        // Picks the encoding from the value's held type, mirroring ReadValue. A bool becomes one
        // byte, 0 or 1. A Color becomes its four stored bytes and FontUnits its one byte. An
        // int64, double or float becomes its native bytes. For example, {"Visible", true} is
        // "Visible " followed by 01, nine bytes in all.
        std::visit(
            [&out](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    Append(out, static_cast<std::uint32_t>(value.size()));
                    out += value;
                } else if constexpr (std::is_same_v<T, bool>) {
                    Append(out, static_cast<std::uint8_t>(value ? 1 : 0));
                } else if constexpr (std::is_same_v<T, Color>) {
                    out.append(reinterpret_cast<const char*>(value.bytes.data()), 4);
                } else if constexpr (std::is_same_v<T, FontUnits>) {
                    Append(out, value.value);
                } else {
                    Append(out, value);
                }
            },
            record.value);
    }
    return out;
}

std::vector<Record> DecodeRecordList(std::string_view bytes, const PropertyTypeTable& types) {
    std::vector<Record> records;
    Reader in(bytes);
    // Empty input gives an empty list. Records come out in stored order, duplicates included.
    while (!in.AtEnd()) {
        std::string name = in.TakeName();
        const auto type = types.find(name);
        if (type == types.end()) throw InvalidRecordList("nieznana właściwość \"" + name + "\"");
        PropertyValue value = ReadValue(in, type->second, name);
        records.push_back({std::move(name), std::move(value)});
    }
    return records;
}

void SetProperties(PropertyTarget& target, std::string_view list) {
    for (const Record& record : DecodeRecordList(list, target.PropertyTypes())) target.ApplyProperty(record);
}

}  // namespace framework

// Any bytes through the designer record-list decoder: a clear failure or records that encode back to the
// very same bytes.
#include "framework/Exceptions.h"
#include "framework/widgets/RecordList.h"

#include <cstdint>
#include <cstdlib>

namespace {

// One property of every type, named as the window's controls name them.
const framework::PropertyTypeTable& Types() {
    using T = framework::PropertyType;
    static const framework::PropertyTypeTable types = {
        {"Name", T::String},      {"Left", T::Int64},      {"Visible", T::Boolean}, {"LineHeight", T::Double},
        {"FontSize", T::Single},  {"TextColor", T::Color}, {"FontUnit", T::FontUnits}, {"Text", T::String}};
    return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<framework::Record> records;
    try {
        records = framework::DecodeRecordList(bytes, Types());
    } catch (const framework::RuntimeException&) {
        return 0;
    }
    if (framework::EncodeRecordList(records) != bytes) std::abort();
    return 0;
}

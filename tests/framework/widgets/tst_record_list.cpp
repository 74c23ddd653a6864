// Designer record lists: the codec on its own, and the lists of the window and of its 43 controls,
// byte for byte.
#include "main_window/ControlTable.h"

#include "framework/Exceptions.h"
#include "framework/widgets/Controls.h"
#include "framework/widgets/RecordList.h"
#include "framework/widgets/Window.h"

#include <QtTest>

#include <cstring>
#include <limits>
#include <memory>

using framework::Color;
using framework::FontUnits;
using framework::PropertyType;
using framework::PropertyTypeTable;
using framework::Record;

namespace {

// Builds a string from raw byte values, one char per value, so binary fields can be spelled inline
// next to record names; each value is meant to lie in 0 to 255.
std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string out;
    for (unsigned b : bytes) out += static_cast<char>(b);
    return out;
}

// Space-separated hex of the bytes, used only to make failure messages readable.
std::string Hex(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex(' ').toStdString();
}

// "where" names the first differing byte, so a failing list points at its record.
bool SameBytes(const std::string& actual, const std::string& expected, std::string& where) {
    if (actual == expected) return true;
    // Advances to the first mismatch or to the end of the shorter string. If one string is a
    // prefix of the other, at equals the shorter size and that side prints as empty brackets,
    // since substr clamps its count to what is left.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    where = "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
            ", first difference at byte " + std::to_string(at) + ": got [" + Hex(std::string_view(actual).substr(at, 16)) +
            "] expected [" + Hex(std::string_view(expected).substr(at, 16)) + "]";
    return false;
}

// Decodes from a heap block of exactly the list's size, so reading one byte past its end is caught by
// AddressSanitizer.
std::vector<Record> DecodeExact(std::string_view bytes, const PropertyTypeTable& types) {
    // A zero-length list still gets a one-byte block so get() is a real allocation, but the view
    // passed on keeps the true length, so no byte of the block belongs to the list.
    std::unique_ptr<char[]> block(new char[bytes.size() == 0 ? 1 : bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return framework::DecodeRecordList(std::string_view(block.get(), bytes.size()), types);
}

// Records applied to it, in order.
class RecordingTarget : public framework::PropertyTarget {
public:
    // Every record handed to ApplyProperty, kept as a copy, repeated names included.
    std::vector<Record> applied;
    const PropertyTypeTable& PropertyTypes() const override {
        // Declares only these three names, which is all appliesRecordsInTurnAndAcceptsANameTwice
        // sends it. The table is static, so the returned reference stays valid after the call.
        static const PropertyTypeTable table = {{"Left", PropertyType::Int64},
                                                {"Visible", PropertyType::Boolean},
                                                {"Name", PropertyType::String}};
        return table;
    }
    void ApplyProperty(const Record& record) override { applied.push_back(record); }
};

// Colours as four bytes in the order they are written into lists; the fourth byte is zero in every
// colour these tests use.
const Color kWhite{{0xFF, 0xFF, 0xFF, 0x00}};
const Color kBlack{{0x00, 0x00, 0x00, 0x00}};
const std::string kEmpty;
const std::string kSystem = "System";
// The smallest 32-bit integer held as an Int64. Written little-endian over eight bytes it becomes
// 00 00 00 80 FF FF FF FF, the form wzorListStartsAndEndsAsDesigned checks.
constexpr std::int64_t kNoIndex = -2147483648LL;

// The list each control should have, written out from the designer's tables.
std::vector<Record> ExpectedControlList(const ControlRow& c) {
    // Fourteen records shared by every kind, in list order. The comparison is byte for byte, so
    // both their order and each literal's C++ type matter, since the type picks the encoding:
    // std::int64_t gives eight bytes, bool one.
    std::vector<Record> r = {{"Name", std::string(c.name)},
                             {"Index", kNoIndex},
                             {"Left", c.left},
                             {"Top", c.top},
                             {"Width", c.width},
                             {"Height", c.height},
                             {"LockLeft", true},
                             {"LockTop", true},
                             {"LockRight", false},
                             {"LockBottom", false},
                             {"TabIndex", c.tabIndex},
                             {"TabPanelIndex", std::int64_t{0}},
                             {"TabStop", true},
                             {"AllowAutoDeactivate", true}};
    // Held as std::string because String records carry that type; the caption stays UTF-8, so its
    // count is in bytes.
    const std::string text(c.text);
    std::vector<Record> own;
    // Each kind appends its own records after the shared ones. A kind with no case here leaves own
    // empty and then fails the count check against RecordCountOf.
    switch (c.kind) {
    case ControlClass::Canvas:
        // Transparent appears twice in a canvas list; controlListsAreByteExact counts both, so
        // neither encoding nor decoding may merge them.
        own = {{"Enabled", true},     {"Tooltip", kEmpty},     {"AllowFocusRing", true}, {"Visible", true},
               {"AllowFocus", false}, {"AllowTabs", false},    {"Transparent", true},    {"DoubleBuffer", false},
               {"Transparent", true}, {"InitialParent", kEmpty}};
        break;
    case ControlClass::TextArea:
        // LineHeight is 0.0 (a Double, eight bytes) while FontSize is 0.0f (a Single, four bytes);
        // swapping the literals would shift every byte after them. Only the control named tekst4
        // gets TextAlignment 1; every other text area gets 0.
        own = {{"BackgroundColor", kWhite}, {"HasBorder", true},  {"Enabled", true},
               {"Format", kEmpty},          {"Tooltip", kEmpty},  {"HideSelection", true},
               {"LineHeight", 0.0},         {"LineSpacing", 1.0}, {"Multiline", true},
               {"HasHorizontalScrollbar", false}, {"HasVerticalScrollbar", true}, {"AllowStyledText", true},
               {"TextColor", kBlack},       {"Transparent", false}, {"AllowFocusRing", true},
               {"Visible", true},           {"Bold", false},      {"Italic", false},
               {"FontName", kSystem},       {"FontSize", 0.0f},   {"FontUnit", FontUnits{0}},
               {"Underline", false},        {"Text", text},       {"AllowTabs", false},
               {"TextAlignment", std::int64_t{c.name == "tekst4" ? 1 : 0}},
               {"AllowSpellChecking", true}, {"MaximumCharactersAllowed", std::int64_t{0}},
               {"ValidationMask", kEmpty},  {"ReadOnly", false},  {"UnicodeMode", std::int64_t{1}},
               {"DataSource", kEmpty},      {"DataField", kEmpty}};
        break;
    case ControlClass::PushButton:
        own = {{"MacButtonStyle", std::int64_t{0}}, {"Cancel", false},    {"Caption", text},
               {"Default", false},   {"Enabled", true},        {"Tooltip", kEmpty},   {"Transparent", false},
               {"Visible", true},    {"FontName", kSystem},    {"FontSize", 0.0f},    {"FontUnit", FontUnits{0}},
               {"Bold", false},      {"Italic", false},        {"Underline", false},  {"InitialParent", kEmpty}};
        break;
    case ControlClass::Label: {
        // Label1 is the one label with its own text colour and a font size of 20; every other
        // label gets the second colour and size 0.
        const bool version = c.name == "Label1";
        own = {{"Enabled", true},     {"Tooltip", kEmpty},     {"Multiline", false},
               {"Selectable", false}, {"TextAlignment", std::int64_t{2}},
               {"TextColor", version ? Color{{0x5D, 0x5D, 0x5D, 0x00}} : Color{{0x6E, 0x6D, 0x6A, 0x00}}},
               {"Transparent", false}, {"Text", text},        {"Visible", true},
               {"Bold", true},        {"Italic", false},       {"FontName", kSystem},
               {"Underline", false},  {"FontSize", version ? 20.0f : 0.0f}, {"FontUnit", FontUnits{0}},
               {"DataSource", kEmpty}, {"DataField", kEmpty},  {"InitialParent", kEmpty}};
        break;
    }
    }
    // Shared records first, then the kind's own, matching the order of the designer's lists.
    r.insert(r.end(), own.begin(), own.end());
    return r;
}

// A fresh control of the kind, used for its type table. A value outside the four cases gives
// nullptr, which the callers here dereference directly.
std::unique_ptr<framework::RectControl> NewControl(ControlClass kind) {
    switch (kind) {
    case ControlClass::Canvas: return std::make_unique<framework::Canvas>();
    case ControlClass::TextArea: return std::make_unique<framework::TextArea>();
    case ControlClass::PushButton: return std::make_unique<framework::PushButton>();
    case ControlClass::Label: return std::make_unique<framework::Label>();
    }
    return nullptr;
}

// Expected totals, kept apart from ExpectedControlList so that an entry added to or dropped from a
// list there is caught. A canvas has 14 shared records plus 10 of its own, 24; text areas have 14
// + 32, push buttons 14 + 15, labels 14 + 18.
std::size_t RecordCountOf(ControlClass kind) {
    switch (kind) {
    case ControlClass::Canvas: return 24;
    case ControlClass::TextArea: return 46;
    case ControlClass::PushButton: return 29;
    case ControlClass::Label: return 32;
    }
    return 0;
}

// One value to encode and decode; valueBytes is the encoded size of the value alone, without its
// name and the space after it.
struct RoundTripCase {
    const char* label;
    Record record;
    std::size_t valueBytes;
};

// Strings take a four-byte count plus their bytes. The NUL case is 4 + 5 = 9, and its space and
// NUL show that a string is read by its count, not cut at either byte. The vector is static, so
// the label pointers given to QTest::newRow stay valid.
const std::vector<RoundTripCase>& RoundTripCases() {
    static const std::vector<RoundTripCase> cases = {
        {"Int64 min", {"I", std::numeric_limits<std::int64_t>::min()}, 8},
        {"Int64 max", {"I", std::numeric_limits<std::int64_t>::max()}, 8},
        {"Int64 -1", {"I", std::int64_t{-1}}, 8},
        {"Boolean true", {"B", true}, 1},
        {"Boolean false", {"B", false}, 1},
        {"String empty", {"S", std::string()}, 4},
        {"String Polish", {"S", std::string("USUŃ LOGO żółć")}, 4 + std::string("USUŃ LOGO żółć").size()},
        {"String with space and NUL", {"S", std::string("a b\0c", 5)}, 9},
        {"Double third", {"D", 1.0 / 3.0}, 8},
        {"Double denormal", {"D", 5e-324}, 8},
        {"Double -infinity", {"D", -std::numeric_limits<double>::infinity()}, 8},
        {"Single max", {"F", std::numeric_limits<float>::max()}, 4},
        {"Single -0.5", {"F", -0.5f}, 4},
        {"Color", {"C", Color{{0xE0, 0xDB, 0xDB, 0x00}}}, 4},
        {"FontUnits 255", {"U", FontUnits{255}}, 1},
    };
    return cases;
}

// Single-letter names, so each name with its space takes two bytes, which the size formula in
// roundTrip relies on.
const PropertyTypeTable kRoundTripTypes = {{"I", PropertyType::Int64},  {"B", PropertyType::Boolean},
                                           {"S", PropertyType::String}, {"D", PropertyType::Double},
                                           {"F", PropertyType::Single}, {"C", PropertyType::Color},
                                           {"U", PropertyType::FontUnits}};

// Every prefix of a list decodes to its first records when it ends between two records, and is refused
// otherwise; none reads past its end.
void CheckEveryPrefix(const std::string& list, const PropertyTypeTable& types) {
    // The whole list decoded once gives the records that each prefix must reproduce.
    const std::vector<Record> whole = framework::DecodeRecordList(list, types);
    std::vector<std::size_t> boundaries = {0};
    // Each record's length comes from encoding it alone. The comparison with the list's size that
    // follows shows these pieces add up to the real list, so the boundaries can be trusted.
    for (const Record& record : whole) boundaries.push_back(boundaries.back() + framework::EncodeRecordList({record}).size());
    QCOMPARE(boundaries.back(), list.size());
    std::size_t next = 0;
    // Stops short of the full length, which the whole decode above has covered, so next never
    // passes the last boundary. Example: records of 10 and 5 bytes give boundaries 0, 10, 15.
    // Length 0 decodes to no records, lengths 1 to 9 must throw, 10 gives one record, and 11 to 14
    // throw.
    for (std::size_t length = 0; length < list.size(); ++length) {
        const std::string_view prefix(list.data(), length);
        if (length == boundaries[next]) {
            const auto records = DecodeExact(prefix, types);
            QCOMPARE(records.size(), next);
            // Compares the decoded records with the first records.size() records of the whole
            // list.
            QVERIFY(std::equal(records.begin(), records.end(), whole.begin()));
            ++next;
        } else {
            QVERIFY_THROWS_EXCEPTION(framework::RuntimeException, DecodeExact(prefix, types));
        }
    }
}

}  // namespace

class RecordListTest : public QObject {
    Q_OBJECT
private slots:
    void windowListIsByteExact() {
        const std::string& list = WindowDesignerList();
        // The window's designer list, 363 bytes in all.
        QCOMPARE(list.size(), std::size_t(363));
        // Width 0x03A8 is 936 and Height 0x02E3 is 739, each written as eight little-endian bytes
        // right after its name and one space.
        QVERIFY(list.starts_with("Width " + Bytes({0xA8, 0x03, 0, 0, 0, 0, 0, 0}) + "Height " +
                                 Bytes({0xE3, 0x02, 0, 0, 0, 0, 0, 0})));
        // A String is a four-byte count and its bytes with no terminator, so the next record's
        // name follows the title directly; a Boolean takes one byte.
        QVERIFY(list.find("Title " + Bytes({8, 0, 0, 0}) + "Glimbard" + "HasCloseButton " + Bytes({1})) !=
                std::string::npos);
        QVERIFY(list.find("BackgroundColor " + Bytes({0xE0, 0xDB, 0xDB, 0x00})) != std::string::npos);
        QVERIFY(list.ends_with("MenuBarVisible " + Bytes({1})));

        const std::vector<Record> expected = {
            {"Width", std::int64_t{936}},           {"Height", std::int64_t{739}},
            {"MinimumWidth", std::int64_t{936}},    {"MinimumHeight", std::int64_t{739}},
            {"MaximumWidth", std::int64_t{936}},    {"MaximumHeight", std::int64_t{739}},
            {"Type", std::int64_t{0}},              {"Title", std::string("Glimbard")},
            {"HasCloseButton", true},               {"HasMaximizeButton", false},
            {"HasMinimizeButton", false},           {"HasFullScreenButton", false},
            {"Resizeable", false},                  {"Composite", false},
            {"MacProcID", std::int64_t{0}},         {"FullScreen", false},
            {"DefaultLocation", std::int64_t{0}},   {"Visible", true},
            {"HasBackgroundColor", true},           {"BackgroundColor", Color{{0xE0, 0xDB, 0xDB, 0x00}}},
            {"MenuBarVisible", true}};
        framework::Window window;
        // Read back with the window's own type table, which must know each of the 21 names and
        // give each the type the list uses.
        const auto decoded = framework::DecodeRecordList(list, window.PropertyTypes());
        QCOMPARE(decoded.size(), std::size_t(21));
        // A failure names the record by its 1-based position and its name.
        for (std::size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(decoded[i] == expected[i], ("record " + std::to_string(i + 1) + " " + expected[i].name).c_str());
    }

    void wzorListStartsAndEndsAsDesigned() {
        // Control 0 in the designer table. Its Index is written as the 32-bit minimum and its Left
        // as 0x32, that is 50.
        const std::string& list = ControlDesignerList(0);
        QCOMPARE(list.size(), std::size_t(319));
        QVERIFY(list.starts_with("Name " + Bytes({4, 0, 0, 0}) + "wzor" + "Index " +
                                 Bytes({0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}) + "Left " +
                                 Bytes({0x32, 0, 0, 0, 0, 0, 0, 0})));
        // An empty string is only its four zero count bytes.
        QVERIFY(list.ends_with("Transparent " + Bytes({1}) + "InitialParent " + Bytes({0, 0, 0, 0})));
    }

    void captionCountIsInBytes() {
        // "ZAPAMIĘTAJ WYGLĄD": 17 characters, 19 bytes of UTF-8.
        const std::string caption = "ZAPAMIĘTAJ WYGLĄD";
        QCOMPARE(caption.size(), std::size_t(19));
        // Control 33 in the designer table is the push button with this caption. Its count must be
        // 19, the byte length, and Default must follow the caption's last byte directly.
        QVERIFY(ControlDesignerList(33).find("Caption " + Bytes({19, 0, 0, 0}) + caption + "Default ") !=
                std::string::npos);
    }

    void controlListsAreByteExact_data() {
        // One row per control, named after it so a failure names the control; the index is an int
        // because QFETCH reads it back as one.
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < kControlCount; ++i)
            QTest::newRow(std::string(ControlTable()[i].name).c_str()) << static_cast<int>(i);
    }
    void controlListsAreByteExact() {
        QFETCH(int, index);
        const ControlRow& row = ControlTable()[index];
        const std::string& list = ControlDesignerList(index);
        const std::vector<Record> expected = ExpectedControlList(row);
        // The expected list must first have its kind's full count, so a short ExpectedControlList
        // cannot pass by matching a short list.
        QCOMPARE(expected.size(), RecordCountOf(row.kind));
        std::string where;
        // The designer list must equal the encoding of the expected records; on failure, where
        // holds both sizes and the first differing bytes.
        QVERIFY2(SameBytes(list, framework::EncodeRecordList(expected), where), where.c_str());

        // The control's own type table reads the list back to the same records.
        const auto control = NewControl(row.kind);
        // Decoding with the control's own table shows that each name is known to that class, with
        // the type the list gives it.
        const auto decoded = framework::DecodeRecordList(list, control->PropertyTypes());
        QCOMPARE(decoded.size(), expected.size());
        QVERIFY(decoded == expected);
        // The canvas's two Transparent records survive decoding as two, both true.
        if (row.kind == ControlClass::Canvas) {
            const auto transparent = std::count_if(decoded.begin(), decoded.end(), [](const Record& r) {
                return r.name == "Transparent" && std::get<bool>(r.value);
            });
            QCOMPARE(static_cast<int>(transparent), 2);
        }
    }

    void roundTrip_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < RoundTripCases().size(); ++i)
            QTest::newRow(RoundTripCases()[i].label) << static_cast<int>(i);
    }
    void roundTrip() {
        QFETCH(int, index);
        const RoundTripCase& c = RoundTripCases()[index];
        // Between two other records, so a wrong width shows in the record after it.
        const std::vector<Record> records = {{"B", true}, c.record, {"I", std::int64_t{42}}};
        const std::string bytes = framework::EncodeRecordList(records);
        // Name "B" and its space (2), one Boolean byte, the case's name and space (2), its value,
        // then "I " (2) and eight bytes. For the Color case that is 2 + 1 + 2 + 4 + 2 + 8 = 19.
        QCOMPARE(bytes.size(), 2 + 1 + 2 + c.valueBytes + 2 + 8);
        // Confirms the case's literal has the intended type, so 5e-324 is a Double and the largest
        // float a Single, as the table entry for its name says.
        QVERIFY(framework::TypeOf(c.record.value) == kRoundTripTypes.at(c.record.name));
        QVERIFY(DecodeExact(bytes, kRoundTripTypes) == records);
    }

    void littleEndianValues() {
        // In two's complement, -2 is FE followed by seven FF bytes, lowest byte first.
        QCOMPARE(framework::EncodeRecordList({{"I", std::int64_t{-2}}}), "I " + Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        // The double 1.0 has the bits 0x3FF0000000000000, so its eight bytes, lowest first, end in
        // F0 3F.
        QCOMPARE(framework::EncodeRecordList({{"D", 1.0}}), "D " + Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
        // The single 1.0f has the bits 0x3F800000, written as 00 00 80 3F.
        QCOMPARE(framework::EncodeRecordList({{"F", 1.0f}}), "F " + Bytes({0, 0, 0x80, 0x3F}));
        // The count is four little-endian bytes, and no terminator follows the string.
        QCOMPARE(framework::EncodeRecordList({{"S", std::string("ab")}}), "S " + Bytes({2, 0, 0, 0}) + "ab");
    }

    void appliesRecordsInTurnAndAcceptsANameTwice() {
        RecordingTarget target;
        const std::vector<Record> records = {{"Left", std::int64_t{1}}, {"Visible", false}, {"Left", std::int64_t{2}}};
        // Records reach the target in list order, the repeated Left included, each equal to what
        // was encoded.
        framework::SetProperties(target, framework::EncodeRecordList(records));
        QVERIFY(target.applied == records);

        framework::Canvas canvas;
        // A later record of the same name wins: Left 15 replaces 10, so the widget ends at (15,
        // 20) with a size of 30 by 40.
        framework::SetProperties(canvas, framework::EncodeRecordList({{"Left", std::int64_t{10}},
                                                                      {"Top", std::int64_t{20}},
                                                                      {"Width", std::int64_t{30}},
                                                                      {"Height", std::int64_t{40}},
                                                                      {"Transparent", true},
                                                                      {"Transparent", true},
                                                                      {"Left", std::int64_t{15}}}));
        QCOMPARE(canvas.Widget()->geometry(), QRect(15, 20, 30, 40));
        QCOMPARE(canvas.Left(), std::int64_t(15));

        // An empty list applies nothing, so applied still holds the three earlier records.
        framework::SetProperties(target, "");  // an empty list is no failure
        QCOMPARE(target.applied.size(), records.size());
    }

    void malformedListIsRefused_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("reasonMentions");
        // Each row is a raw list plus text that the failure message must contain, usually the name
        // of the record that failed.
        const auto row = [](const char* label, const std::string& bytes, const char* mentions) {
            QTest::newRow(label) << QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                 << QString::fromUtf8(mentions);
        };
        const std::string left = "Left " + Bytes({5, 0, 0, 0, 0, 0, 0, 0});
        row("truncated Int64", "Left " + Bytes({5, 0, 0}), "Left");
        // A good Left record comes first, so the message must name Top, the record that broke.
        row("truncated Int64 after a good record", left + "Top " + Bytes({1, 0, 0, 0}), "Top");
        row("truncated String count", "Name " + Bytes({3, 0}), "Name");
        row("String count past the end", "Name " + Bytes({5, 0, 0, 0}) + "abc", "Name");
        // A count of 0xFFFFFFFF with only three bytes after it; DecodeExact turns any read past
        // those bytes into an AddressSanitizer error rather than a refusal.
        row("String count near 2^32", "Name " + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + "abc", "Name");
        row("unknown name", left + "Colour " + Bytes({1}), "Colour");
        // Caption is a push button's record, and a canvas's table does not know it.
        row("name of another class", "Caption " + Bytes({0, 0, 0, 0}), "Caption");
        // Only 0 and 1 are accepted for a Boolean.
        row("Boolean 2", "Visible " + Bytes({2}), "Visible");
        row("Boolean 255", left + "Visible " + Bytes({0xFF}), "Visible");
        // Every message contains an empty mention, so only the length check applies to this row.
        row("name without a value", left + "Visible", "");
        row("value missing after the space", "Visible ", "Visible");
    }
    void malformedListIsRefused() {
        QFETCH(QByteArray, list);
        QFETCH(QString, reasonMentions);
        framework::Canvas canvas;
        // The geometry before any attempt, used to show that a refused list changes nothing.
        const QRect before = canvas.Widget()->geometry();
        const std::string_view bytes(list.constData(), static_cast<std::size_t>(list.size()));
        try {
            DecodeExact(bytes, canvas.PropertyTypes());
            // Reached only if decoding returned instead of throwing.
            QFAIL("the list was accepted");
        } catch (const framework::RuntimeException& failure) {
            const QString reason = QString::fromUtf8(failure.what());
            // The reason must be more than a bare name and must mention the offending record.
            QVERIFY2(reason.size() > 10, qPrintable(reason));
            QVERIFY2(reason.contains(reasonMentions), qPrintable(reason));
        }
        // The whole list is refused: not even its good records are applied.
        QVERIFY_THROWS_EXCEPTION(framework::RuntimeException, framework::SetProperties(canvas, bytes));
        QCOMPARE(canvas.Widget()->geometry(), before);
        QCOMPARE(canvas.Left(), std::int64_t(0));
    }

    void everyTruncationOfARealListIsRefused() {
        framework::Window window;
        // The window's list first, then each control's list read with its kind's table.
        CheckEveryPrefix(WindowDesignerList(), window.PropertyTypes());
        for (std::size_t i = 0; i < kControlCount; ++i) {
            const auto control = NewControl(ControlTable()[i].kind);
            CheckEveryPrefix(ControlDesignerList(i), control->PropertyTypes());
            // A failed QCOMPARE or QVERIFY inside CheckEveryPrefix returns only from that helper,
            // so the loop checks for a failure itself, stops, and names the control whose list
            // broke.
            if (QTest::currentTestFailed()) QFAIL(("in the list of " + std::string(ControlTable()[i].name)).c_str());
        }
    }
};

QTEST_MAIN(RecordListTest)
#include "tst_record_list.moc"

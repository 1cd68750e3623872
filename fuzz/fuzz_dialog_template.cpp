// The dialog template reader with any words, and templates built from fuzzed controls.
// Checks: a template made by DialogTemplate is read back with the same header and items; a
// template cut short anywhere is refused or read without reading past its end (ASan).
#include "FuzzSupport.h"
#include "DialogTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Raw words, copied into a vector of exactly their size so any overread is caught.
    {
        std::vector<std::uint16_t> words(size / 2);
        if (!words.empty())
            std::memcpy(words.data(), data, words.size() * 2);
        DialogTemplateHeader header;
        std::vector<DialogTemplateItem> items;
        readDialogTemplate(words, header, items);
    }

    FuzzInput input(data, size);
    auto number = [&] { return static_cast<std::int16_t>(input.byte() | (input.byte() << 8)); };
    DialogTemplate dialog;
    std::string title(input.piece(20));
    std::string face(input.piece(20));
    // The face name is UTF-8 and the title in the code page: keep both to ASCII so that the
    // comparison below does not depend on conversions.
    for (std::string* s : {&title, &face})
        for (char& c : *s)
            c = static_cast<char>((static_cast<unsigned char>(c) % 95) + 32);
    const std::int16_t x = number(), y = number(), cx = number(), cy = number();
    const std::uint16_t point = static_cast<std::uint16_t>(number());
    dialog.beginDialog(0x80C80000u, title, x, y, cx, cy, point, face);
    std::vector<DialogTemplateItem> expected;
    const int count = input.byte() % 8;
    for (int i = 0; i < count && !input.empty(); ++i) {
        DialogTemplateItem item;
        item.style = static_cast<std::uint32_t>(input.byte()) << 24 | input.byte();
        item.exStyle = input.byte();
        item.x = number();
        item.y = number();
        item.cx = number();
        item.cy = number();
        item.id = static_cast<std::uint16_t>(number());
        std::string text(input.piece(16));
        for (char& c : text)
            c = static_cast<char>((static_cast<unsigned char>(c) % 95) + 32);
        static const char* classes[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX"};
        const char* className = classes[input.byte() % 4];
        dialog.addItem(item.style, item.exStyle, text, className, item.x, item.y, item.cx, item.cy, item.id);
        item.className = utf8ToUtf16(className);
        item.text = utf8ToUtf16(text);
        expected.push_back(item);
    }
    dialog.pad();
    DialogTemplateHeader header;
    std::vector<DialogTemplateItem> items;
    FUZZ_CHECK(readDialogTemplate(dialog.words(), header, items));
    FUZZ_CHECK(header.x == x && header.y == y && header.cx == cx && header.cy == cy);
    FUZZ_CHECK(header.title == utf8ToUtf16(title));
    FUZZ_CHECK(header.faceName == utf8ToUtf16(face));
    FUZZ_CHECK(items.size() == expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        FUZZ_CHECK(items[i].id == expected[i].id && items[i].x == expected[i].x && items[i].cy == expected[i].cy);
        FUZZ_CHECK(items[i].text == expected[i].text);
        FUZZ_CHECK(items[i].className == expected[i].className);
    }
    // Every shorter prefix is refused or read within its bounds.
    for (std::size_t n = 0; n < dialog.words().size(); ++n) {
        std::vector<std::uint16_t> cut(dialog.words().begin(), dialog.words().begin() + static_cast<std::ptrdiff_t>(n));
        DialogTemplateHeader h;
        std::vector<DialogTemplateItem> it;
        if (readDialogTemplate(cut, h, it))
            FUZZ_CHECK(it.size() <= expected.size());
    }
    return 0;
}

// cImageList: square images drawn from code points of the symbol font "Segoe MDL2 Assets",
// recoloured over the list's background (the darker the glyph, the darker the pixel). Without
// that font the common code points map to desktop theme icons; others get a neutral mark.
#pragma once

#include <QColor>
#include <QIcon>
#include <vector>

class cImageList {
public:
    explicit cImageList(int size = 16) : m_size(size) {}

    void setSize(int size) { m_size = size; }
    int size() const { return m_size; }
    void setBackground(QColor colour) { m_background = colour; }
    QColor background() const { return m_background; }

    // Adds the image of a code point; returns its index.
    int add(int codePoint, bool bold);
    int count() const { return static_cast<int>(m_icons.size()); }
    QIcon icon(int index) const;

    static const char* kSymbolFont;

private:
    QIcon render(int codePoint, bool bold) const;

    int m_size;
    QColor m_background = QColor(240, 240, 240);
    std::vector<QIcon> m_icons;
};

// The widgets of a form's controls, made from the items of its dialog template.
#pragma once

#include <QComboBox>
#include <QDateTimeEdit>
#include <QString>
#include <functional>

#include "DialogTemplate.h"
#include "FormTemplate.h"

class QCheckBox;
class QWidget;

// The class name scripts see for a window class of the template ("edit", "SysListView32").
const char* registryClassOf(FormControlClass kind);

// Creates the widget of one template item (geometry in pixels already converted).
QWidget* createFormControl(const DialogTemplateItem& item, FormControlClass kind, QWidget* parent);

// A combo box that tells when its list opens and closes, and whether the user chose an item
// from it (a click on an item, Return) or left it without a choice.
class FormComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called with true just before the list opens, with false when it has closed.
    std::function<void(bool open)> onPopup;
    // Called as the list closes, before onPopup(false): true when an item was chosen.
    std::function<void(bool chosen)> onListEnd;
    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_watching = false;
    bool m_choosing = false;
};

// A date-time picker; one declared with letter n has a check box at its left: cleared, the
// picker holds no date and shows nothing.
class FormDateTimeEdit : public QDateTimeEdit {
public:
    FormDateTimeEdit(bool noDateBox, QWidget* parent);
    QCheckBox* noDateBox() const { return m_box; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCheckBox* m_box = nullptr;
};

// Empties a picker (no date, nothing shown, its box cleared) or gives it a date again (the
// one it had before it was emptied when dateTime is invalid); sends no notification.
void setDateTimeEmpty(QDateTimeEdit* edit, bool empty, const QDateTime& dateTime = {});
bool isDateTimeEmpty(const QDateTimeEdit* edit);

// A link text whose anchors get the targets "0", "1", ... in their order, so that a click
// tells the link's index.
QString numberedLinks(const QString& text);

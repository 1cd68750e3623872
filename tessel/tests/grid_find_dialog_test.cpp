// The grids' find dialog: options and text, "Find Next", closing, the text shared by all
// dialogs and the position a new dialog opens at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "GridFindDialog.h"
#include "WindowTestSupport.h"

namespace {

// Searches every descendant of type T, since findChildren is recursive by default, and returns the
// first whose text() equals the given text exactly, including any "&" mnemonic. On no match it
// records a non-fatal failure and returns nullptr, so the test keeps running; a caller that needs
// the widget checks it, as FindNextCallsTheHandler does with ASSERT_TRUE.
template <typename T>
T* child(QWidget* parent, const QString& text) {
    for (T* w : parent->findChildren<T*>())
        if (w->text() == text)
            return w;
    ADD_FAILURE() << "no child " << text.toStdString();
    return nullptr;
}

class GridFindDialogTest : public ::testing::Test {
protected:
    // resetShared runs before each test because the tests depend on a fresh start:
    // SearchTextIsSharedByLaterDialogs expects an empty text in its first dialog, and
    // NewDialogOpensWhereTheLastSearchStarted expects no remembered position. The owner is shown
    // and events are processed so that dialogs open over a visible window.
    void SetUp() override {
        GridFindDialog::resetShared();
        owner.resize(400, 300);
        owner.show();
        QApplication::processEvents();
    }
    // Resets again so no shared text or position carries into later tests.
    void TearDown() override { GridFindDialog::resetShared(); }

    // Takes the first QLineEdit below the dialog; these tests treat it as the search field.
    QLineEdit* textEdit(GridFindDialog* d) { return d->findChild<QLineEdit*>(); }

    // The application exists before the widgets below are made.
    struct Application {
        Application() { ensureApplication(); }
    } application;
    // Parent of most dialogs made with new in the tests; those that do not delete themselves on
    // closing are deleted with it when the fixture ends.
    QWidget owner;
};

TEST_F(GridFindDialogTest, OptionsAndTextRoundTrip) {
    auto* dialog = new GridFindDialog(&owner);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Find");
    const GridSearchOptions preset = dialog->options();
    EXPECT_TRUE(preset.down);
    EXPECT_FALSE(preset.wholeWord);
    EXPECT_FALSE(preset.matchCase);

    // Covers all eight combinations of the three flags, with one bit for each braced field in
    // order. For example, bits = 5 sets the first and third fields and clears the second.
    for (int bits = 0; bits < 8; ++bits) {
        const GridSearchOptions set{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        dialog->setOptions(set);
        const GridSearchOptions got = dialog->options();
        EXPECT_EQ(got.down, set.down) << bits;
        EXPECT_EQ(got.wholeWord, set.wholeWord) << bits;
        EXPECT_EQ(got.matchCase, set.matchCase) << bits;
    }

    // The same through the controls.
    dialog->setOptions({});
    // setOptions({}) leaves both boxes unchecked, so each click turns one on. "Up" and "Down" are
    // radio buttons, so clicking one clears the other.
    QTest::mouseClick(child<QCheckBox>(dialog, "Match whole word only"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(dialog, "Match case"), Qt::LeftButton);
    QTest::mouseClick(child<QRadioButton>(dialog, "Up"), Qt::LeftButton);
    GridSearchOptions clicked = dialog->options();
    EXPECT_FALSE(clicked.down);
    EXPECT_TRUE(clicked.wholeWord);
    EXPECT_TRUE(clicked.matchCase);
    QTest::mouseClick(child<QRadioButton>(dialog, "Down"), Qt::LeftButton);
    EXPECT_TRUE(dialog->options().down);

    QTest::keyClicks(textEdit(dialog), "abc");
    EXPECT_EQ(dialog->searchText(), "abc");
    dialog->setSearchText("xyz");
    EXPECT_EQ(dialog->searchText(), "xyz");
    textEdit(dialog)->clear();
    // 140 typed characters go past the field's limit, so the text stops at kSearchTextMax. The
    // size check holds only while that constant is at most 140.
    QTest::keyClicks(textEdit(dialog), QString(140, QChar('q')));
    EXPECT_EQ(dialog->searchText().size(), GridFindDialog::kSearchTextMax);
}

TEST_F(GridFindDialogTest, FindNextCallsTheHandler) {
    auto* dialog = new GridFindDialog(&owner);
    int calls = 0;
    dialog->onFindNext([&] { ++calls; });
    QPushButton* findNext = child<QPushButton>(dialog, "Find Next");
    ASSERT_TRUE(findNext);
    // As the default button, it is what Return in the search field triggers.
    EXPECT_TRUE(findNext->isDefault());

    // Nothing to find: the button is off and Return does nothing.
    EXPECT_FALSE(findNext->isEnabled());
    QTest::keyClick(textEdit(dialog), Qt::Key_Return);
    EXPECT_EQ(calls, 0);

    QTest::keyClicks(textEdit(dialog), "ab");
    QTest::mouseClick(findNext, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    QTest::keyClick(textEdit(dialog), Qt::Key_Return);  // the default button
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(dialog->isVisible());  // searching leaves the dialog open
}

TEST_F(GridFindDialogTest, EscapeCancelAndCloseReportClosingOnce) {
    enum class How { Escape, Cancel, CloseButton };
    for (How how : {How::Escape, How::Cancel, How::CloseButton}) {
        // A QPointer becomes null once its dialog is deleted, so the loop can check the
        // self-deletion without holding a dangling pointer.
        QPointer<GridFindDialog> dialog = new GridFindDialog(&owner);
        int closed = 0;
        dialog->onClosed([&] { ++closed; });
        if (how == How::Escape)
            QTest::keyClick(textEdit(dialog), Qt::Key_Escape);
        else if (how == How::Cancel)
            QTest::mouseClick(child<QPushButton>(dialog, "Cancel"), Qt::LeftButton);
        else
            dialog->close();
        EXPECT_EQ(closed, 1) << static_cast<int>(how);
        // A widget that deletes itself on closing goes away only when its DeferredDelete event is
        // delivered. Sending those events now lets the null check see the deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << static_cast<int>(how);  // the dialog deleted itself
    }

    // Hiding (the sheet deactivated) is not closing.
    auto* dialog = new GridFindDialog(&owner);
    int closed = 0;
    dialog->onClosed([&] { ++closed; });
    dialog->hide();
    dialog->show();
    EXPECT_EQ(closed, 0);
}

TEST_F(GridFindDialogTest, SearchTextIsSharedByLaterDialogs) {
    auto* first = new GridFindDialog(&owner);
    EXPECT_EQ(first->searchText(), "");
    QTest::keyClicks(textEdit(first), "shared");
    first->close();

    // The shared text does not depend on the parent. This local owner deletes the second dialog
    // when the test returns.
    QWidget otherOwner;
    auto* second = new GridFindDialog(&otherOwner);
    EXPECT_EQ(second->searchText(), "shared");
    EXPECT_EQ(GridFindDialog::sharedSearchText(), "shared");
    second->setSearchText("changed");
    // The third dialog sees the text set on the second, so setSearchText also updates the shared
    // value, not only the field.
    auto* third = new GridFindDialog(&owner);
    EXPECT_EQ(third->searchText(), "changed");
}

TEST_F(GridFindDialogTest, NewDialogOpensWhereTheLastSearchStarted) {
    auto* first = new GridFindDialog(&owner);
    const QPoint placed = first->pos();
    // The offset makes the moved position differ from wherever the dialog first opened. The
    // ASSERT_NE stops the test if the move was not applied, since the position checks below would
    // then prove nothing.
    first->move(placed + QPoint(37, 23));
    QApplication::processEvents();
    const QPoint moved = first->pos();
    ASSERT_NE(moved, placed);
    first->close();

    // Moved but no search started: nothing is remembered.
    EXPECT_FALSE(GridFindDialog::rememberedPosition().has_value());
    auto* second = new GridFindDialog(&owner);
    second->move(moved);
    QTest::keyClicks(textEdit(second), "x");
    QTest::mouseClick(child<QPushButton>(second, "Find Next"), Qt::LeftButton);
    ASSERT_TRUE(GridFindDialog::rememberedPosition().has_value());
    EXPECT_EQ(*GridFindDialog::rememberedPosition(), moved);
    // The position is taken when Find Next starts a search, not when the dialog closes, so the
    // third dialog should open at `moved`.
    second->move(moved + QPoint(50, 50));  // moved again after the search: not remembered
    second->close();

    auto* third = new GridFindDialog(&owner);
    QApplication::processEvents();
    EXPECT_EQ(third->pos(), moved);
}

}  // namespace

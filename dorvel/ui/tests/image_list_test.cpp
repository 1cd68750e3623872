// The object images that the explorer and the property lists show.
#include "image_lists.h"
#include "toolbar_icons.h"
#include "ui_test_application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QToolBar>
#include <QImage>

#include <map>

namespace dorvel::ui {
namespace {

class ImageListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::uiTestApplication();
    }
};

TEST_F(ImageListTest, ObjectImagesExistAndDifferFromEachOther)
{
    // 8 primary key, 9 check mark, 12 trigger, 19 foreign key, 20 unique key among the others.
    const int indexes[] = {1, 2, 3, 8, 9, 11, 12, 16, 17, 18, 19, 20};
    std::map<int, QImage> images;
    for (const int index : indexes) {
        const QIcon icon = ObjectImage(index);
        ASSERT_FALSE(icon.isNull()) << "object image " << index;
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << "object image " << index;
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) != 0;
        EXPECT_TRUE(painted) << "object image " << index << " is empty";
        for (const auto &[other, otherImage] : images)
            EXPECT_NE(image, otherImage) << "object images " << other << " and " << index << " look the same";
        images.emplace(index, image);
    }
    EXPECT_TRUE(ObjectImage(0).isNull());
    EXPECT_TRUE(ObjectImage(21).isNull());
}

} // namespace
} // namespace dorvel::ui

namespace dorvel::ui {
namespace {

// Every toolbar button gets a picture: the theme's where it has one (Adwaita is what the
// programs fall back to), a drawn letter where it has none, and an icon set by hand stays.
TEST_F(ImageListTest, ToolbarActionsGetThemeIconsOrADrawnStandIn)
{
    const QString theme = QIcon::themeName();
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(paths + QStringList{QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    QToolBar toolbar;
    QAction *open = toolbar.addAction(QStringLiteral("Open"));
    QAction *execute = toolbar.addAction(QStringLiteral("Execute"));
    toolbar.addSeparator();
    QAction *unknown = toolbar.addAction(QStringLiteral("Frobnicate"));
    QAction *own = toolbar.addAction(QStringLiteral("Save"));
    const QIcon ownIcon(ObjectImage(8));
    own->setIcon(ownIcon);
    GiveToolbarIcons(&toolbar);
    EXPECT_EQ(toolbar.toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << "captions stay beside the pictures";
    EXPECT_EQ(open->icon().name(), QStringLiteral("document-open"));
    EXPECT_EQ(execute->icon().name(), QStringLiteral("media-playback-start"));
    EXPECT_TRUE(unknown->icon().name().isEmpty());
    EXPECT_FALSE(unknown->icon().pixmap(16, 16).isNull()) << "a caption without a theme picture gets a drawn one";
    EXPECT_EQ(own->icon().cacheKey(), ownIcon.cacheKey());
    EXPECT_TRUE(ToolbarIconNames(QStringLiteral("&Open...")).contains(QStringLiteral("document-open"))) << "as the button shows it";
    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(paths);
}

} // namespace
} // namespace dorvel::ui

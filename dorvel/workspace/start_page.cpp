// The start page of the main area.
#include "start_page.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvel::workspace {

TStartPage::TStartPage(QWidget *parent)
    : QWidget(parent), FRecent(new QListWidget(this)), FOpen(new QPushButton(QStringLiteral("Open..."), this)),
      FNew(new QPushButton(QStringLiteral("New..."), this)), FSample(new QPushButton(QStringLiteral("Sample database"), this))
{
    setAutoFillBackground(false);
    // The area's own colours are those of the frame behind the child windows: the list takes
    // the ordinary ones.
    FRecent->setPalette(QApplication::palette(FRecent));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    outer->addLayout(row, 3);
    outer->addStretch(1);
    row->addStretch(1);
    auto *column = new QVBoxLayout;
    row->addLayout(column, 3);
    row->addStretch(1);

    auto *title = new QLabel(QStringLiteral("Recent files"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    FRecent->setSelectionMode(QAbstractItemView::SingleSelection);
    FRecent->setToolTip(QStringLiteral("Click a file to open it"));
    column->addWidget(FRecent, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FOpen);
    buttons->addWidget(FNew);
    buttons->addStretch(1);
    buttons->addWidget(FSample);
    column->addLayout(buttons);
    FSample->setToolTip(QStringLiteral("Opens a copy of the sample database; the original stays as it is"));

    connect(FRecent, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        emit recentChosen(item->data(Qt::UserRole).toString());
    });
    connect(FRecent, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        emit recentChosen(item->data(Qt::UserRole).toString());
    });
    connect(FOpen, &QPushButton::clicked, this, &TStartPage::openRequested);
    connect(FNew, &QPushButton::clicked, this, &TStartPage::newRequested);
    connect(FSample, &QPushButton::clicked, this, &TStartPage::sampleRequested);
}

void TStartPage::SetRecentFiles(const QStringList &files)
{
    // The main window asks on every update of its controls: the list is made again only when
    // the files changed, so that a click on it is not lost.
    if (FShown && files == FFiles)
        return;
    FShown = true;
    FFiles = files;
    FRecent->clear();
    for (const QString &file : files) {
        const QFileInfo info(file);
        // The name first; the folder after it tells files of the same name apart.
        auto *item = new QListWidgetItem(QStringLiteral("%1   (%2)").arg(info.fileName(), info.absolutePath()), FRecent);
        item->setData(Qt::UserRole, file);
        item->setToolTip(file);
        if (!info.exists())
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
    if (files.isEmpty())
        new QListWidgetItem(QStringLiteral("(none yet)"), FRecent);

}

} // namespace dorvel::workspace

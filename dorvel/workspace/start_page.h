// What the main area shows while no database is open: the recent files (a click opens one),
// Open..., New... and the sample database.
#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;
class QPushButton;

namespace dorvel::workspace {

class TStartPage : public QWidget {
    Q_OBJECT
public:
    explicit TStartPage(QWidget *parent = nullptr);

    void SetRecentFiles(const QStringList &files);

    QListWidget *RecentList() const { return FRecent; }
    QPushButton *OpenButton() const { return FOpen; }
    QPushButton *NewButton() const { return FNew; }
    QPushButton *SampleButton() const { return FSample; }

signals:
    void recentChosen(const QString &fileName);
    void openRequested();
    void newRequested();
    void sampleRequested();

private:
    QListWidget *FRecent;
    QPushButton *FOpen, *FNew, *FSample;
    QStringList FFiles;
    bool FShown = false;
};

} // namespace dorvel::workspace

// The about box of "&Help" > "&About...".
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace korvel {

class TFormHelpKorvel;

// The about box's links, settings of the product. A target is a web address, which the
// desktop's browser opens, or the name of a data file (see DataFiles.h), with an anchor if
// any, which the help window shows.
struct AboutLink {
    const char* text;
    const char* target;
};
// The project has no web site of its own yet: its pages are the help that comes with it.
inline constexpr AboutLink kCreditProject{"Korvel project", "help/index.html"};
inline constexpr AboutLink kCreditFont{"Music font from LilyPond's Emmentaler (SIL OFL)",
                                       "k1-LICENSE.txt"};
inline constexpr AboutLink kWebPage{"Korvel help pages", "help/index.html"};
inline constexpr AboutLink kLastVersion{"Get last version", "help/index.html"};

// The link's address; empty when its data file is missing.
QUrl AboutLinkUrl(const AboutLink& link);

// The physical memory available now (MemAvailable), in kB; 0 when it cannot be read.
std::uint64_t AvailableMemoryKb();

// "12,345,678 kB": thousands separated by commas, whatever the locale.
QString MemoryFigureText(std::uint64_t kilobytes);

class TAboutBoxKorvel : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBoxKorvel(QWidget* parent = nullptr);
    // The window that shows the links to the program's own files; without it they open nothing.
    void UseHelp(TFormHelpKorvel& help) { help_ = &help; }

    QFrame* PanelAbout = nullptr;
    QLabel* ImageAbout = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelCredit1 = nullptr;
    QLabel* LabelCredit2 = nullptr;
    QLabel* LabelPsychicalMemory = nullptr;
    QLabel* LabelMemory = nullptr; // the figure beside it
    QLabel* LabelWebPage = nullptr;
    QLabel* LabelLastVersion = nullptr;
    QPushButton* OkButton = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void CreatePanel();
    void CreateTexts();
    QLabel* AddLink(const char* name, const AboutLink& link, int x, int y);
    void LinkClick(QLabel* link);

    TFormHelpKorvel* help_ = nullptr;
};

} // namespace korvel

// The staff window: the staff pages one at a time, and saving, printing and playback.
#pragma once

#include "staff/PlayLine.h"
#include "staff/PrintStaff.h"
#include "ui/PlayCommands.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

class TFormChooseStaff;
class TFormChoosePrint;
class TPageChoiceDialog;

// The staff window's own keys: saving and printing its pages.
inline const QKeySequence kSaveStaffKey{Qt::CTRL | Qt::Key_S};
inline const QKeySequence kPrintStaffKey{Qt::CTRL | Qt::Key_P};

class TFormStaffKorvel : public QDialog {
    Q_OBJECT
  public:
    // The pages are the main window's; the window keeps no copy of them.
    TFormStaffKorvel(const StaffBook& book, TPlayCommands& play, QWidget* parent = nullptr);
    // The page-choice dialogs of saving and printing; without them the window makes its own.
    void UseDialogs(TFormChooseStaff& chooseStaff, TFormChoosePrint& choosePrint);

    // PrintStaff's end: the page maximum := count (at least 1).
    void SetPageCount(int count);
    // Rounding's "page number := 1".
    void SetPage(int page);
    // Opens the window maximized and modally; returns when it is closed.
    void ShowModal();
    // The enabled states of the main window's Play, Stop and Continue buttons copied here.
    void CopyPlayStates();

    // Writes the open song's score to a file, throwing what went wrong; the save dialog's
    // MusicXML filter calls it.
    using ScoreWriter = std::function<void(const std::string& file)>;
    void SetScoreWriter(ScoreWriter writer) { scoreWriter_ = std::move(writer); }

    // The song's file: the PDF that printing writes without a printer is offered after it.
    void SetSongFile(const QString& midiFile);

    void SaveButtonClick();
    void PrintButtonClick(); // also the main window's "Print ..."

    // The page on screen: the bitmap that ImageStaff shows, 750 x 1060 at 100 % on a screen
    // of one device pixel per pixel.
    const QImage& Canvas() const { return canvas_; }

    // The page's size on screen, 0.5 (50 %) to 4 (400 %); Ctrl++, Ctrl+-, Ctrl+0 and
    // Ctrl+wheel step it. Each size is drawn from the page's operations, sharp.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    void ZoomBy(int steps);

    // The play line: while the main player plays the song shown, a thin line over the page
    // marks where the music is, and the page turns with it. Never part of the page itself.
    QWidget* PlayLine() const { return playLine_; }
    // Looks where the music is; the window's timer calls it while the window is shown.
    void FollowMusic();
    // Ctrl+click on a page: plays from the bar at (x, y) of the page at 100 %, if any.
    void PlayFromPoint(int x, int y);

    QWidget* Panel1 = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* ContinueButton = nullptr;
    QLabel* LabelPageStaff = nullptr;
    QSpinBox* SpinEditPage = nullptr;
    QLabel* OfWhith = nullptr;
    QLabel* LabelZoom = nullptr; // "Zoom: 100 %"
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* ImageStaff = nullptr;
    QWidget* PanelMessageFile = nullptr;
    QLabel* LabelFile = nullptr;
    // The save dialog: "JPEG (*.jpg)", "Bitmap (*.bmp)", "PNG (*.png)", "PDF (*.pdf)",
    // "MusicXML (*.musicxml)", made when first used, as it costs as much as the rest of the
    // window.
    QFileDialog& SavePictureDialogStaff();
    // The invisible menu "Hide" with its item "Close" (Esc), which closes the window.
    QMenu* StaffHideMenu = nullptr;
    QAction* Close = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateToolRow();
    void CreatePageArea();
    void CreateDialogs();
    void CenterControls();

    void ClrScr();
    void Clamp();
    void ShowPage();
    void SpinEditPageKeyUp(int key);
    void SpinEditPageMouseUp();
    void RunPlayCommand(const std::function<void()>& command);
    void KeepLineInView(const PlaySpot& spot);
    void ShowZoom();

    // The message panel in place of the picture, with its text, repainted at once.
    void ShowMessage(const QString& text);
    // "done ...", then the page of SpinEditPage again in place of the message panel.
    void ShowPictureAgain();
    void SaveScore(const std::string& name);
    QWidget* DialogParent();
    void ShowError(const QString& title, const std::string& message);
    // More pages than may be written at once: says so in a box, under title, and is true.
    bool RefusesPageCount(const std::vector<int>& pages, const QString& title);
    // No printer installed: says so and offers writing the chosen pages as one PDF.
    void OfferPdfInstead(const std::vector<int>& pages);

    TPageChoiceDialog& ChooseStaff();
    TPageChoiceDialog& ChoosePrint();

    const StaffBook& book_;
    ScoreWriter scoreWriter_;
    TPlayCommands& play_;
    TFormChooseStaff* chooseStaff_ = nullptr;
    TFormChoosePrint* choosePrint_ = nullptr;
    QFileDialog* savePictureDialog_ = nullptr;
    QWidget* pageArea_ = nullptr; // ScrollBox1's content: ImageStaff and PanelMessageFile
    QImage canvas_;
    QString songName_; // the song file's name without its folder and extension
    double zoom_ = 1.0;
    QWidget* playLine_ = nullptr; // a child of ImageStaff
    QTimer followTimer_;
    int32_t musicPage_ = 0;               // the page the music was last seen on; 0 before
    std::pair<int32_t, int> musicSystem_; // its page and top, once scrolled into view
};

} // namespace korvel

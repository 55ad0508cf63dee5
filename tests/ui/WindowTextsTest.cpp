// The small windows' texts whole at the desktop's font: each caption in the window manager's
// frame, and the texts of labels, buttons and grid headers in their controls.
#include "rounding/ChangeLists.h"
#include "ui/AboutBoxKorvel.h"
#include "ui/FormChoosePrint.h"
#include "ui/FormChooseStaff.h"
#include "ui/FormChooseTrack.h"
#include "ui/FormInfoFile.h"
#include "ui/FormInfoKorvel.h"
#include "ui/FormPL1.h"

#include <QHeaderView>
#include <QStyle>
#include <QtTest>

using namespace korvel;

namespace {

// What a frame needs to show a caption whole, as Openbox draws it: the caption in the title
// bar's font, bold, centred on the frame, with the window icon on one side and three buttons
// on the other, each as wide as the title line is high, 3 pixels apart and 4 from the edge.
int FrameNeeds(const QString& caption) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int side = 3 * (metrics.height() + 3) + 4;
    return metrics.horizontalAdvance(caption) + 2 * side;
}

QString WithoutMnemonic(QString text) {
    return text.remove('&');
}

} // namespace

class WindowTextsTest : public QObject {
    Q_OBJECT
  private slots:
    void captionsFitTheFrame() {
        TFormChooseStaff chooseStaff;
        TFormChoosePrint choosePrint;
        TFormInfoKorvel bpm, meter, key;
        const RoundedTable table;
        const RoundingViews views;
        bpm.FillList(ChangeList(ChangeKind::Tempo, table, views));
        meter.FillList(ChangeList(ChangeKind::Meter, table, views));
        key.FillList(ChangeList(ChangeKind::Key, table, views));
        TFormPL1 prompt;
        TAboutBoxKorvel about;
        TFormChooseTrack tracks;
        TFormInfo info;
        const struct {
            QWidget* window;
            const char* caption;
        } windows[] = {
            {&chooseStaff, "Save Staff"}, {&choosePrint, "Print ..."}, {&bpm, "BPM Change"},
            {&meter, "Meter Change"},     {&key, "Key Change"},        {&prompt, "Play List"},
            {&about, "About Korvel"},     {&tracks, "Track List"},     {&info, "Info List"},
        };
        for (const auto& w : windows) {
            QCOMPARE(w.window->windowTitle(), QString(w.caption));
            QVERIFY2(w.window->width() >= FrameNeeds(w.caption),
                     qPrintable(QString("%1: %2 < %3")
                                    .arg(w.caption)
                                    .arg(w.window->width())
                                    .arg(FrameNeeds(w.caption))));
        }
    }

    // Each text in the control's own font, beside the room the style keeps around it.
    void textsFitTheirControls() {
        TFormChooseStaff choose;
        TFormInfoKorvel meter;
        meter.FillList(ChangeList(ChangeKind::Meter, RoundedTable{}, RoundingViews{}));
        TFormPL1 prompt;
        QHeaderView* header = meter.InfoGrid->horizontalHeader();
        const int headerMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
        const int cellMargin =
            2 * (meter.InfoGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 1;
        const struct {
            const char* what;
            QWidget* control;
            QString text;
            int width; // the room the text has
            int margin;
        } texts[] = {
            {"Exit", choose.ExitButton, WithoutMnemonic(choose.ExitButton->text()),
             choose.ExitButton->width(), 4},
            {"None", choose.NoneButton, WithoutMnemonic(choose.NoneButton->text()),
             choose.NoneButton->width(), 4},
            {"All", choose.AllButton, WithoutMnemonic(choose.AllButton->text()),
             choose.AllButton->width(), 4},
            {"Ok", choose.OkButton, WithoutMnemonic(choose.OkButton->text()),
             choose.OkButton->width(), 4},
            {"Time header", header, "Time", header->sectionSize(0), headerMargin},
            {"Meter header", header, "Meter", header->sectionSize(1), headerMargin},
            {"time", meter.InfoGrid, "999:16:383", meter.InfoGrid->columnWidth(0), cellMargin},
            {"No events", meter.InfoGrid, "No events", meter.InfoGrid->columnWidth(1), cellMargin},
            {"insert prompt", prompt.LabelPL1, "Insert at rows", prompt.LabelPL1->width(), 0},
            {"delete prompt", prompt.LabelPL1, "Delete from rows", prompt.LabelPL1->width(), 0},
        };
        for (const auto& t : texts) {
            const int needs = t.control->fontMetrics().horizontalAdvance(t.text) + t.margin;
            QVERIFY2(t.width >= needs,
                     qPrintable(QString("%1: %2 < %3").arg(t.what).arg(t.width).arg(needs)));
        }
    }
};

QTEST_MAIN(WindowTextsTest)
#include "WindowTextsTest.moc"

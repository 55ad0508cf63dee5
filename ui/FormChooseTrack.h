// The track list dialog: which tracks go into rounding, the resolution, the analysis view.
#pragma once

#include "analysis/Harmony.h"
#include "song/Song.h"
#include "song/SongViews.h"
#include "staff/StaffOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <vector>

namespace korvel {

class TFormChooseTrack : public QDialog {
    Q_OBJECT
  public:
    explicit TFormChooseTrack(QWidget* parent = nullptr);

    // Loading: the items of the new song, and Exit hidden until its first rounding.
    void FillItems(const std::vector<TrackItem>& items);
    std::vector<bool> CheckedItems() const;
    void SetCheckedItems(const std::vector<bool>& checked);

    // Shows the dialog modally for song, into which it writes the resolution and, on "&Ok",
    // the track choice. Returns false when it was left with Exit (Cancelled).
    bool ShowModal(Song& song);

    // What the staff drawing and the tonal analysis read from the dialog.
    StaffOptions ViewOptions() const;
    AnalysisOptions Analysis() const;

    QListWidget* CheckBoxTrack = nullptr;
    QComboBox* ComboBoxResolution1 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* AllButton = nullptr;
    QPushButton* NoneButton = nullptr;
    QPushButton* ExitButton = nullptr;
    QCheckBox* CheckBoxAnalysis = nullptr;
    QSpinBox* SpinEditA = nullptr;
    QCheckBox* CheckBoxATA = nullptr;
    QCheckBox* CheckBoxAA = nullptr;
    QCheckBox* CheckBoxTA = nullptr;
    QCheckBox* CheckBoxFA = nullptr;
    bool Cancelled = false;

  signals:
    // The main window's resolution box shows the same item, without rounding.
    void ResolutionChosen(int index);

  protected:
    void reject() override; // Esc and the window's close: Exit, while Exit is visible
    void showEvent(QShowEvent* event) override;

  private:
    void CheckBoxAnalysisClick();
    void SetAllItems(bool checked);
    void OkButtonClick();
    void ExitButtonClick();

    Song* song_ = nullptr;
};

} // namespace korvel

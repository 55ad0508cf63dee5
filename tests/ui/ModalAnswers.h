// Answers the modal windows of a window test as they come up, in order, from a timer that
// the windows' own event loops run. A window that no step fits is closed after half a
// minute, so that a test fails instead of hanging.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <initializer_list>

class ModalAnswers : public QObject {
  public:
    using Step = std::function<bool(QWidget*)>; // true when the step has acted

    // A step for the top modal window when it is a T.
    template <class T> static Step On(std::function<void(T*)> act) {
        return [act](QWidget* w) {
            auto* window = qobject_cast<T*>(w);
            if (!window) return false;
            act(window);
            return true;
        };
    }

    ModalAnswers(std::initializer_list<Step> steps = {}) : steps_(steps) {
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start(10);
    }
    template <class T> ModalAnswers& Then(std::function<void(T*)> step) {
        steps_.push_back(On<T>(step));
        return *this;
    }
    // A message box: its text is kept, then OK.
    ModalAnswers& Message(QString* text = nullptr) {
        return Then<QMessageBox>([text](QMessageBox* box) {
            if (text) *text = box->text();
            box->accept();
        });
    }
    bool AllAnswered() const { return steps_.empty() && unexpected_ == 0; }

  private:
    void Tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        // As a user would: only once the window is the active one (or it never becomes one).
        if (!steps_.empty() && (w->isActiveWindow() || waited_ > 100) && steps_.front()(w)) {
            steps_.pop_front();
            waited_ = 0;
        } else if (++waited_ > 3000) {
            ++unexpected_;
            waited_ = 0;
            w->close();
        }
    }
    QTimer timer_;
    std::deque<Step> steps_;
    int waited_ = 0;
    int unexpected_ = 0;
};

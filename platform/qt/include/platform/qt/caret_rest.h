#pragma once
// The text caret blinks while the user works and stops blinking, shown steadily, once no key,
// mouse button or wheel was used for a while, as the desktop's own text fields do: an idle
// program with a field in focus then has nothing to redraw. The next input, or focus moving to
// another widget, sets it blinking again.
//
// One object for the application, made after the QApplication; it watches the application's
// input from its construction to its end and leaves the caret blinking when it goes.

#include <QObject>
#include <QTimer>
#include <chrono>

namespace platform {

class CaretRest : public QObject {
public:
    // The desktop's usual time before the caret rests.
    static constexpr std::chrono::milliseconds kDefaultRest{10000};

    explicit CaretRest(std::chrono::milliseconds rest = kDefaultRest, QObject* parent = nullptr);
    ~CaretRest() override;

    bool Resting() const { return resting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rest();
    void Wake();

    QTimer restTimer_;
    int flashTime_ = 0;  // the blink period of the awake caret, in ms
    bool resting_ = false;
};

}  // namespace platform

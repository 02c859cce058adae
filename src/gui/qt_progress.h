// The progress binding of the window: the bar, the Cancel button and the
// one-line progress label as the controls a progress object drives. Calls may
// come from the worker thread that runs an action; they reach the widgets
// through queued calls and are dropped once a widget is gone.
#pragma once
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <mutex>

#include "framework/progress_views.h"

namespace tresorio::gui {

// A one-line label that cuts its text with an ellipsis at the end.
class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    void SetFullText(const QString& text);
    const QString& FullText() const { return fFull; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Elide();
    QString fFull;
};

class TQtProgressBar : public TProgressBarView {
public:
    explicit TQtProgressBar(QProgressBar* bar) : fBar(bar) {}
    void SetMax(int max) override;
    void SetPosition(int position) override;
    void SetVisible(bool visible) override;

private:
    QPointer<QProgressBar> fBar;
};

class TQtProgressText : public TProgressTextView {
public:
    explicit TQtProgressText(TElidedLabel* label) : fLabel(label) {}
    void SetText(const std::string& text) override;

private:
    QPointer<TElidedLabel> fLabel;
};

// The Cancel button. A click runs the handler the progress object swapped in
// (it logs "Stisknuto STOP", raises the stop and then runs the button's own).
class TQtProgressButton : public TProgressButtonView {
public:
    explicit TQtProgressButton(QPushButton* button);
    bool Visible() const override { return fVisible; }
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    ClickHandler OnClick() const override;
    void SetOnClick(ClickHandler handler) override;

private:
    QPointer<QPushButton> fButton;
    std::atomic<bool> fVisible{true};
    mutable std::mutex fLock;
    ClickHandler fHandler;
};

}  // namespace tresorio::gui

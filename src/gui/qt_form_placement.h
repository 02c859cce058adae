// A Qt window as the form loader sees it: its name, its normal rectangle
// (frame position, client size), its state and the attached screens.
#pragma once
#include <QObject>
#include <optional>

#include "framework/form_loader.h"

class QWidget;

namespace tresorio::gui {

class TQtFormPlacement : public QObject, public IFormPlacement {
public:
    // Follows the window's moves and sizes while it is neither maximised nor
    // minimised, so that its normal rectangle is known in those states too.
    explicit TQtFormPlacement(QWidget* window);
    std::string FormName() const override;
    TRectQV NormalRect() const override;
    void SetNormalRect(const TRectQV& r) override;
    TRectQV ClientRect() const override;
    TWindowStateQV WindowState() const override;
    void SetWindowState(TWindowStateQV state) override;
    bool Visible() const override;
    bool PositionIsDesigned() const override { return true; }
    // 0 (none) takes the frame away; the other styles keep the window's own.
    void SetBorderStyle(int style) override;
    std::vector<TMonitorQV> Monitors() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool InNormalState() const;
    TRectQV CurrentRect() const;

    QWidget* fWindow;
    std::optional<TRectQV> fNormal;  // the last rectangle in the normal state
};

}  // namespace tresorio::gui

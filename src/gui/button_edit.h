// An edit field with a button at its right end that opens a chooser, and an
// "exit" signal when the focus leaves it.
#pragma once
#include <QLineEdit>

namespace tresorio::gui {

class TButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TButtonEdit(const QString& objectName, QWidget* parent = nullptr);
    QAction* RightButton() const { return fButton; }

signals:
    void RightButtonClicked();
    void Exited();

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    QAction* fButton;
};

}  // namespace tresorio::gui

/*
 * Builds a line edit whose trailing icon action emits RightButtonClicked, and reports each loss of
 * focus as Exited after QLineEdit has done its own handling.
 */
#include "gui/button_edit.h"

#include <QAction>
#include <QStyle>

namespace tresorio::gui {

TButtonEdit::TButtonEdit(const QString& objectName, QWidget* parent) : QLineEdit(parent) {
    setObjectName(objectName);
    fButton = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    fButton->setObjectName(objectName + "Button");
    connect(fButton, &QAction::triggered, this, &TButtonEdit::RightButtonClicked);
}

void TButtonEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    emit Exited();
}

}  // namespace tresorio::gui

/*
 * Posts the calls its job thread hands over to this object's event loop, so they run later on its
 * own thread.
 */
#include "gui/action_runner.h"

#include <QMetaObject>

namespace tresorio::gui {

TActionRunner::TActionRunner(QObject* parent)
    : QObject(parent),
      fThread([this](std::function<void()> call) {
          QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      }) {}

}  // namespace tresorio::gui

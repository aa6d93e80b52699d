#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Runs `work` once `window` has drawn its first frame, or after a second when it is not shown
// by then, whichever comes first. Work that a start-up does not need to show its window waits
// here, so the window appears sooner. Nothing runs when `context` is gone.
void RunAfterFirstFrame(QWidget *window, QObject *context, std::function<void()> work);

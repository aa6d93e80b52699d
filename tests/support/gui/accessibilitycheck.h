#pragma once

#include <QStringList>

class QWidget;

// The controls of a window that a screen reader would announce without a name: every widget
// the Tab key reaches, the one holding the focus, and every other widget that offers assistive
// technology an action (a line edit's icon button, or a tab widget that takes the focus only to
// pass it on to its tab bar). A name counts as a screen reader gets it, through Qt's
// accessibility interfaces, so a label's buddy or a button's caption names a control; a tooltip
// does not. Only what is visible now is walked: show each page of a tab widget in turn.
// Each offender reads "Class 'objectName'"; one without an objectName also names its nearest
// named ancestor.
QStringList UnnamedControls(const QWidget *window);

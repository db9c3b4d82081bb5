// The one way an error leaves a window's action: the bill, record-edit and MRP windows run their
// actions and keys through RunAction, because an exception that left a slot would pass through
// the event loop (a modal window's among them) and end the program.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// The user's words for an error: the data layer's messages by a table of their forms, texts
// already in Chinese (the server's, the rules') as they are, anything else after a Chinese lead.
QString ActionErrorText(const std::exception &error);
// The data layer's message in the user's words by the same table; any other text as it is.
QString KnownErrorWords(const QString &text);

// Runs the action. An error leaving it ends the action, never the program: `recover` gives back
// what the action held (a busy mark, a working panel), then the error is shown over the window
// (a silent stop, AbortError, was told by whoever stopped and shows nothing). False when it failed.
bool RunAction(QWidget *window, const std::function<void()> &action, const std::function<void()> &recover = {});

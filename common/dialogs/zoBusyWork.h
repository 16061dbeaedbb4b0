#pragma once

// Long work (export, open, save, loading a picture) runs on a worker thread while the GUI
// thread goes on painting. The window is busy, not frozen: user input waits until a
// progress dialog shows, and that dialog then keeps it from the window, so no command
// can change the cover the work reads. Closing a window and dropping files wait too.

#include <functional>

class QString;
class TzoProgress;

// Runs Work(Progress) on a worker thread and returns once it has finished. After 300 ms
// an application-modal progress dialog shows Caption, the percentage Work reports and,
// when Cancellable, an "Отмена" button; the busy cursor shows with it. Work that ends
// sooner shows nothing. Work's exception is rethrown here; when the user cancelled and
// Work failed, EzoCancelled is thrown instead, whatever Work threw. Work that finished
// although a cancel came late counts as done.
void zoRunBusy(const QString& Caption, bool Cancellable,
               const std::function<void(TzoProgress&)>& Work);

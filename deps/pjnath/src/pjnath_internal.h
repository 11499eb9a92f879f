#pragma once
// What the layer's files share: the I/O queue's main context and running work on its thread.
#include <glib.h>

#include <functional>

#include "pjlib.h"

// Routes libnice's GLib log domain into pjlib's log (once per process).
void pj_log_attach_libnice();

GMainContext* ioqueue_context(pj_ioqueue_t* ioqueue);
// Runs the work on the thread that polls the queue and waits for it; at once when the caller is
// that thread. PJ_ETIMEDOUT when no thread ran it in time (the work is then never run).
pj_status_t ioqueue_run(pj_ioqueue_t* ioqueue, const std::function<void()>& work);
// Runs the work on the polling thread later, without waiting.
void ioqueue_post(pj_ioqueue_t* ioqueue, std::function<void()> work);

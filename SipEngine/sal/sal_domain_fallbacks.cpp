// What the pump does with the events of a domain that is not built yet: it logs them as unhandled
// and answers nothing. Each domain file that defines one of these removes it from here.
#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"

namespace {

void unhandled(const eXosip_event* event) { engine_message("Unhandled exosip event ! %i", event->type); }

}  // namespace

void sal_process_text(SalContext*, eXosip_event* event) { unhandled(event); }

void sal_subscription_process_answered(SalContext*, eXosip_event* event) { unhandled(event); }
void sal_subscription_process_closed(SalContext*, eXosip_event* event) { unhandled(event); }
void sal_subscription_process_notify(SalContext*, eXosip_event* event) { unhandled(event); }
void sal_in_subscription_process_new(SalContext*, eXosip_event* event) { unhandled(event); }
void sal_in_subscription_process_released(SalContext*, eXosip_event* event) { unhandled(event); }
int sal_publish(SalOp*, const char*, const char*, PresenceStatus) { return -1; }

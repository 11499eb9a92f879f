#pragma once
#include <eXosip2/eXosip.h>

// "REGISTRATION_SUCCESS" and so on, for printing.
const char* event_name(eXosip_event_type_t type);

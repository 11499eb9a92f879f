#pragma once
// The local address towards a destination and the contact built from it.
struct CallCore;

// The address to use towards the destination (out: LOCAL_IP_SIZE bytes).
void local_ip_for(CallCore* core, const char* destination, char* out);

// The text must parse as an address: it replaces the contact and drops the guessed one; 0 or -1.
int core_set_contact(CallCore* core, const char* contact);

// Rebuilds the guessed contact with the local address and the SIP port.
void guess_contact(CallCore* core);

// The contact text to use: the configured one, or the guessed one when guessing is on.
const char* core_get_contact(CallCore* core);

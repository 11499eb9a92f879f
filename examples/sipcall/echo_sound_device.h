#pragma once
// sipcall's echo: what the call brings in plays back into it one second later, as an echo
// service does, through the phone's sound device on a virtual sound card that keeps real time.
// No file is read or written.

// Installs it for engines created after this call.
void sipcall_use_echo_device();

#pragma once
// Checks of the texts a user types that the facade writes into SIP addresses ("sip:%s@%s"):
// anything that could change the address's or the message's structure is refused before it is
// formatted in.

// A user name or a number with a letter in it: ASCII letters, digits and - _ . ! ~ * ' ( ) +.
bool dial_text_is_plain(const char* text);

// A number as dialled: plain as above, or digits with the blanks and ( ) + - / that the account's
// number rules flatten away.
bool dial_number_is_safe(const char* number);

// A server as "host" or "host:port": a host name or IPv4 address, or an IPv6 address in [ ].
bool dial_server_is_safe(const char* server);

// An address text for MakeCallToUri: no control characters (they would end a header).
bool dial_uri_is_safe(const char* uri);

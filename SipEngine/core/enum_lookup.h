#pragma once
// ENUM: "sip:" followed by a telephone number becomes a SIP address through the DNS NAPTR records
// of its e164.arpa domain, read with the system's lookup program.
#include <cstddef>

constexpr int ENUM_MAX_RESULTS = 10;

// 1 and a new domain text (caller frees it with free()) for an ENUM candidate, else 0.
int enum_domain_for(const char* text, char** domain);

// Runs the lookup program for the domain; fills results (caller frees them with
// enum_results_free) and returns their count, or -1.
int enum_lookup(const char* domain, char*** results);

// Reads the lookup program's output: each result runs from a "sip:" to the next "!"; only
// well-formed sip: URIs are kept. Count of results, or -1.
int enum_parse_answer(const char* answer, char*** results);

void enum_results_free(char** results, int count);

#pragma once
// Loading the DataProviders' codecs into the process's payload table (used by the core).

// Builds the payload table and list from every registered DataProvider, in registration order.
void core_load_codecs();
void core_free_payloads();

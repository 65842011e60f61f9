#pragma once

// Registration groups of the module, called in this order by the module initialisation.
void exposeFunctions();
void exposeEnumerations();
void exposeRecords();

#pragma once
// Every accounting object class of the library.

#include "ledgerweave/billing_objects.h"
#include "ledgerweave/connection.h"
#include "ledgerweave/work_objects.h"

/* The whole platform contract. */
#ifndef MERIVO_SDK_H
#define MERIVO_SDK_H
#include "result_codes.h"
#include "records.h"
#include "host_table.h"
#include "resource_manager.h"
#include "dialog_api.h"
#endif

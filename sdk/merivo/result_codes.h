/* Result codes shared by the host and the add-on.
 * Operations answer a 32-bit signed code: 0 is success, host errors are negative. */
#ifndef MERIVO_SDK_RESULT_CODES_H
#define MERIVO_SDK_RESULT_CODES_H

#include <stdint.h>

#define MV_NO_ERROR ((int32_t)0)
/* The entry of the host function table is empty. */
#define MV_ERR_MISSING_FUNCTION ((int32_t)0x81060387u)
/* SearchLibPart: no library part of that name. */
#define MV_ERR_LIBPART_NOT_FOUND ((int32_t)0x81060067u)
/* An entry point ran before the host handed over its function table. */
#define MV_ERR_NO_HOST_TABLE ((int32_t)0x81060001u)
/* A generic failure of a host service (bad argument, index out of range, I/O). */
#define MV_ERR_GENERAL ((int32_t)0x81060002u)
/* The user cancelled (service call). */
#define MV_RESULT_CANCELLED ((int32_t)-7003)
/* The host refused the request (SetServiceEnabled). */
#define MV_RESULT_REFUSED ((int32_t)-7004)

#endif

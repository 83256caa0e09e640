/* Records that cross the boundary between host and add-on.
 * Their bytes are fixed: the static asserts below are the contract. */
#ifndef MERIVO_SDK_RECORDS_H
#define MERIVO_SDK_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define MV_STATIC_ASSERT(c, m) static_assert(c, m)
extern "C" {
#else
#define MV_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* UTF-16 code unit as both sides see it. */
typedef uint16_t MvChar16;

/* A host-owned slot for a text the add-on hands to the host. The add-on calls
 * set() with its text; the host copies it. 16 bytes. */
typedef struct MvTextSlot MvTextSlot;
struct MvTextSlot {
  void (*set)(MvTextSlot* self, const MvChar16* text, int32_t length);
  void* hostData;
};
MV_STATIC_ASSERT(sizeof(MvTextSlot) == 16, "MvTextSlot is 16 bytes");

/* A file-system location handed across the boundary. Whoever made the object
 * supplies destroy(); the receiver of a foreign object destroys it with it.
 * path is a zero-terminated UTF-16 full path, owned by the object. */
typedef struct MvLocationObject MvLocationObject;
struct MvLocationObject {
  const MvChar16* path;
  void (*destroy)(MvLocationObject* self);
};

typedef struct MvGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} MvGuid;
MV_STATIC_ASSERT(sizeof(MvGuid) == 16, "MvGuid is 16 bytes");

/* ---- Exports and entry points ---------------------------------------- */

/* Environment record, passed to the environment check. The add-on writes only
 * the two text slots. 128 bytes. */
typedef struct MvEnvironmentRecord {
  uint32_t recordSize;     /* 0: sizeof(MvEnvironmentRecord), set by the host */
  uint32_t hostVersion;    /* 4 */
  uint8_t reserved1[40];   /* 8 */
  MvTextSlot addOnName;    /* 48 */
  MvTextSlot addOnDescription; /* 64 */
  uint8_t reserved2[48];   /* 80 */
} MvEnvironmentRecord;
MV_STATIC_ASSERT(sizeof(MvEnvironmentRecord) == 128, "environment record");
MV_STATIC_ASSERT(offsetof(MvEnvironmentRecord, addOnName) == 48, "name at 48");
MV_STATIC_ASSERT(offsetof(MvEnvironmentRecord, addOnDescription) == 64, "description at 64");

/* Result of the environment check: the add-on can run and wants to be loaded. */
#define MV_ENVIRONMENT_OK 2

typedef int32_t (*MvCheckEnvironmentFn)(MvEnvironmentRecord* env);
typedef int32_t (*MvRegisterInterfaceFn)(uint64_t registrationValue);
typedef int32_t (*MvInitializeFn)(uint64_t hostContext);
typedef int32_t (*MvUnloadFn)(void);

/* Exported entry block, filled by GetExportedFuncAddrs. 120 bytes; the add-on
 * zero-fills it first. */
typedef struct MvExportedEntryBlock {
  uint32_t interfaceVersion;              /* 0 */
  uint32_t reserved0;                     /* 4 */
  MvCheckEnvironmentFn checkEnvironment;  /* 8 */
  MvRegisterInterfaceFn registerInterface;/* 16 */
  MvInitializeFn initialize;              /* 24 */
  MvUnloadFn unload;                      /* 32 */
  uint32_t apiVersion;                    /* 40 */
  uint8_t reserved[76];                   /* 44 */
} MvExportedEntryBlock;
MV_STATIC_ASSERT(sizeof(MvExportedEntryBlock) == 120, "entry block is 120 bytes");
MV_STATIC_ASSERT(offsetof(MvExportedEntryBlock, checkEnvironment) == 8, "entry at 8");
MV_STATIC_ASSERT(offsetof(MvExportedEntryBlock, registerInterface) == 16, "entry at 16");
MV_STATIC_ASSERT(offsetof(MvExportedEntryBlock, initialize) == 24, "entry at 24");
MV_STATIC_ASSERT(offsetof(MvExportedEntryBlock, unload) == 32, "entry at 32");
MV_STATIC_ASSERT(offsetof(MvExportedEntryBlock, apiVersion) == 40, "api version at 40");

/* The values this host accepts in the entry block. */
#define MV_INTERFACE_VERSION 0x0001u
#define MV_API_VERSION 0x00010000u

/* ---- Menus and services ---------------------------------------------- */

typedef struct MvMenuRegistrationRecord {
  uint16_t menuListId;    /* 0 */
  uint16_t promptListId;  /* 2 */
  uint32_t positionCode;  /* 4 */
  uint32_t flags;         /* 8 */
  uint8_t reserved[20];   /* 12 */
} MvMenuRegistrationRecord;
MV_STATIC_ASSERT(sizeof(MvMenuRegistrationRecord) == 32, "menu registration record");

typedef struct MvServiceRegistrationRecord {
  uint16_t serviceId;     /* 0 */
  uint8_t reserved[14];   /* 2 */
} MvServiceRegistrationRecord;
MV_STATIC_ASSERT(sizeof(MvServiceRegistrationRecord) == 16, "service registration record");

/* Passed to the menu handler. */
typedef struct MvMenuCommandRecord {
  uint16_t menuListId;    /* 0 */
  uint16_t reserved0;     /* 2 */
  int32_t itemNumber;     /* 4, from 1 */
  uint8_t reserved[8];    /* 8 */
} MvMenuCommandRecord;
MV_STATIC_ASSERT(sizeof(MvMenuCommandRecord) == 16, "menu command record");
MV_STATIC_ASSERT(offsetof(MvMenuCommandRecord, itemNumber) == 4, "item number at 4");

/* Names one item of a menu for MenuItemFlags. 16 bytes. */
typedef struct MvMenuItemRef {
  uint16_t menuListId;    /* 0 */
  uint16_t padding;       /* 2 */
  int32_t itemNumber;     /* 4 */
  uint8_t reserved[8];    /* 8 */
} MvMenuItemRef;
MV_STATIC_ASSERT(sizeof(MvMenuItemRef) == 16, "menu item reference");

#define MV_MENU_FLAG_CHECKED 0x00000002u
#define MV_SELECTOR_GET_MENU_ITEM_FLAGS 0x474D4946u /* 'GMIF' */
#define MV_SELECTOR_SET_MENU_ITEM_FLAGS 0x534D4946u /* 'SMIF' */

/* Passed to the service handler: request kind and the caller's name,
 * zero-terminated, rewritten by the handler. */
#define MV_SERVICE_TEXT_UNITS 256
typedef struct MvServiceRequestBlock {
  uint32_t kind;                          /* 0 */
  MvChar16 text[MV_SERVICE_TEXT_UNITS];   /* 4 */
} MvServiceRequestBlock;
MV_STATIC_ASSERT(offsetof(MvServiceRequestBlock, text) == 4, "text at 4");
MV_STATIC_ASSERT(sizeof(MvServiceRequestBlock) == 516, "service request block");

typedef int32_t (*MvMenuHandlerFn)(const MvMenuCommandRecord* command);
typedef int32_t (*MvServiceHandlerFn)(MvServiceRequestBlock* request);

/* ---- Library parts ----------------------------------------------------- */

#define MV_LIBPART_NAME_UNITS 256
#define MV_LIBPART_TYPE_PROPERTY 7

/* 1312 bytes; the add-on zero-fills it before setting fields. */
typedef struct MvLibPartRecord {
  int32_t typeCode;                         /* 0 */
  int32_t index;                            /* 4: set by SearchLibPart, 1-based */
  MvChar16 name[MV_LIBPART_NAME_UNITS];     /* 8 */
  uint8_t reserved1[514];                   /* 520 */
  uint8_t creationFlag;                     /* 1034 */
  uint8_t reserved2[13];                    /* 1035 */
  MvLocationObject* location;               /* 1048 */
  uint8_t reserved3[128];                   /* 1056 */
  char parentId[128];                       /* 1184: 8-bit text */
} MvLibPartRecord;
MV_STATIC_ASSERT(sizeof(MvLibPartRecord) == 1312, "library part record is 1312 bytes");
MV_STATIC_ASSERT(offsetof(MvLibPartRecord, index) == 4, "index at 4");
MV_STATIC_ASSERT(offsetof(MvLibPartRecord, name) == 8, "name at 8");
MV_STATIC_ASSERT(offsetof(MvLibPartRecord, creationFlag) == 1034, "creation flag at 1034");
MV_STATIC_ASSERT(offsetof(MvLibPartRecord, location) == 1048, "location at 1048");
MV_STATIC_ASSERT(offsetof(MvLibPartRecord, parentId) == 1184, "parent id at 1184");

#define MV_SECTION_PROPERTY_SCRIPT 0x50525343u /* 'PRSC' */

typedef struct MvLibPartSectionHeader {
  uint32_t sectionType;   /* 0 */
  uint8_t reserved[8];    /* 4 */
} MvLibPartSectionHeader;
MV_STATIC_ASSERT(sizeof(MvLibPartSectionHeader) == 12, "section header is 12 bytes");

/* ---- List data --------------------------------------------------------- */

typedef struct MvListDataSetRecord {
  int32_t setIndex;       /* 0, from 1, set by the caller */
  uint8_t reserved[28];   /* 4 */
  char name[96];          /* 32, zero-terminated 8-bit text, filled by the host */
} MvListDataSetRecord;
MV_STATIC_ASSERT(sizeof(MvListDataSetRecord) == 128, "list-data set record is 128 bytes");
MV_STATIC_ASSERT(offsetof(MvListDataSetRecord, name) == 32, "set name at 32");

#define MV_LISTDATA_CODE_BYTES 32
#define MV_LISTDATA_TEXT_BYTES 256

/* 312 bytes. Kind 1: code at 16, description at 48. Kind 3: code at 16, code of
 * its kind-1 entry at 48. Kind 2: code at 16, description at 48. */
typedef struct MvListDataEntryRecord {
  int32_t kind;                            /* 0 */
  int32_t setIndex;                        /* 4 */
  int32_t entryIndex;                      /* 8, from 1 within (set, kind) */
  uint8_t reserved0[4];                    /* 12 */
  char code[MV_LISTDATA_CODE_BYTES];       /* 16 */
  char text[MV_LISTDATA_TEXT_BYTES];       /* 48 */
  uint8_t reserved1[8];                    /* 304 */
} MvListDataEntryRecord;
MV_STATIC_ASSERT(sizeof(MvListDataEntryRecord) == 312, "list-data entry record is 312 bytes");
MV_STATIC_ASSERT(offsetof(MvListDataEntryRecord, code) == 16, "code at 16");
MV_STATIC_ASSERT(offsetof(MvListDataEntryRecord, text) == 48, "text at 48");

#ifdef __cplusplus
}
#endif
#endif

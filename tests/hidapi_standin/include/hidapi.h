// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The part of hidapi's C interface that tolvex's hidapi device layer calls, declared for the test
 * stand-in (hidapi_standin.cpp), which provides these functions over devices of its own. Only the
 * layer's test build sees this file; it is not hidapi's header, and a device information record
 * here carries just the fields the layer reads.
 */
#ifndef HIDAPI_STANDIN_HIDAPI_H
#define HIDAPI_STANDIN_HIDAPI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hid_device_ hid_device;

struct hid_device_info {
  char *path;
  unsigned short vendor_id;
  unsigned short product_id;
  struct hid_device_info *next;
};

int hid_init(void);
int hid_exit(void);

/* Every present device whose identifiers match (0 matches any), one entry per top-level
   collection; null when none. */
struct hid_device_info *hid_enumerate(unsigned short vendor_id, unsigned short product_id);
void hid_free_enumeration(struct hid_device_info *devices);

hid_device *hid_open_path(const char *path);
void hid_close(hid_device *device);

/* data[0] is the report id (0 for a device without numbered reports). The number of bytes
   written, or -1. */
int hid_write(hid_device *device, const unsigned char *data, size_t length);
/* One input report as the device sent it (its report id first only if it numbers its reports);
   0 when none came within milliseconds (-1: wait as long as it takes), -1 on error. */
int hid_read_timeout(hid_device *device, unsigned char *data, size_t length, int milliseconds);

/* Feature reports with the report id in data[0]; the number of bytes, or -1. */
int hid_send_feature_report(hid_device *device, const unsigned char *data, size_t length);
int hid_get_feature_report(hid_device *device, unsigned char *data, size_t length);

/* The device's own record, valid until it is closed; null on error. */
struct hid_device_info *hid_get_device_info(hid_device *device);

#ifdef __cplusplus
}
#endif

#endif

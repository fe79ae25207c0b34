#pragma once
// The link's part of an export record: what a download asks the logger for.
#include "devices/DownloadTypes.h"
#include "export/export_types.h"

inline TDownloadParams DownloadParamsOf(const Tparams_for_arch_data_export& p) {
  TDownloadParams out;
  out.arch_store_id = p.arch_store_id;
  out.time_from = p.time_from;
  out.time_to = p.time_to;
  out.fromChanged = p.fromChanged;
  out.toChanged = p.toChanged;
  out.exp_ch = p.exp_ch;
  out.path = p.path.utf8();
  return out;
}

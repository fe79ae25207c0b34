#pragma once
// The archive CSV writers: per-channel files and period-group files from the value table
// "a1" and the channel descriptions of "chan_rev". Each call writes one time slice and keeps
// its place in the progress records, so the next call resumes exactly where it stopped.
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "archive_db/db_function.h"
#include "archive_db/segment_blob.h"
#include "export/csv_format.h"
#include "export/export_types.h"

// Row-id bounds of a time range. The start bound is the first row that may hold samples at or
// after t (closed at or after t, or still open); the end bound is the last row created at or
// before t. A range no row overlaps gives bounds that select nothing.
enum class TRowBound { kStart, kEnd };
bool get_row_id_for_time(sqlite3* db, std::string_view table, int32_t t, TRowBound bound,
                         int32_t& id);
// The part of a segment query's WHERE that keeps the segments overlapping a changed range
// (empty when neither end changed); it ends in " AND ".
std::string RevisionClause(const Tparams_for_arch_data_export& params);

// Reads the description of (channel, revision) from "chan_rev".
bool read_channel_description(sqlite3* db, int32_t chan_id, int32_t rev_id, TArch_chan_sett& desc);
// Name, unit and range of a description as CSV texts (names in UTF-8 or code page 1251).
std::string DescriptionName(const TArch_chan_sett& desc, bool utf8);
std::string DescriptionUnit(const TArch_chan_sett& desc, bool utf8);
std::string DescriptionRange(const TArch_chan_sett& desc, char separator);

// The serial number used in folder and file names ("123456" when none is usable).
std::string ExportSerial(const Tparams_for_arch_data_export& params);
// Creates the export folders on the first file of an export (the folders must still be there
// for every later file) and creates the file, starting it as the output's style wants. Logs and
// returns false on failure.
bool OpenExportFile(TExportOutput& out, TCsvFile& file, const std::string& serial,
                    const std::string& name, std::string_view routine);

// Puts what a style writes before the first line of a new file (the byte order mark).
void StartStyledFile(TCsvFile& file, TCsvStyle style);

// First sample of a segment at or after a changed start (0 when the start did not change).
int32_t FirstSampleIndex(const Tparams_for_arch_data_export& params, const TSegmentRow& row);

// --- Per-channel writer ---
bool write_revision_info_to_csv(sqlite3* db, const Tparams_for_arch_data_export& params,
                                int32_t chan_id, int32_t rev_id, Texp_csv_params& work);
bool finalize_exp_csv_struct(Texp_csv_params& work);
// One slice; false on failure.
bool export_data_to_csv(sqlite3* db, const Tparams_for_arch_data_export& params,
                        Texp_csv_params& work);

// --- Group writer ---
// Period groups of the export range ("Period" values, each with its channels).
bool form_exp_group_to_csv(sqlite3* db, std::string_view table,
                           const Tparams_for_arch_data_export& params, TPeriodGroups& groups,
                           Tpair_search_time_index& search);
// Keeps the user's channels: groups of two or more stay groups (renumbered from 1), a lone
// channel goes to params_one.exp_ch. False when no group is left and no single channel.
bool prepare_export_groups(const Tparams_for_arch_data_export& params, TPeriodGroups& groups,
                           Tparams_for_arch_data_export& params_one);
void finalize_export_of_group(Texp_csv_group& work);
// One slice of the whole group export: the group files, then the lone channels. Returns
// false on failure; true with work_group.common_state G_OFF when all is written.
bool main_export_group_to_csv(sqlite3* db, std::string_view table,
                              const Tparams_for_arch_data_export& params, Texp_csv_params& work_one,
                              const Tparams_for_arch_data_export& params_one,
                              Texp_csv_group& work_group, const TPeriodGroups& groups,
                              const Tpair_search_time_index& search);

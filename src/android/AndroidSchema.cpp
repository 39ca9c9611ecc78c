/*
 * Builds the column whitelist and both database schemas from one static table list, and maps wire
 * table types to where their rows are stored. tables() expands kTables into Table values on first
 * use and keeps them for the life of the program. createStatements() reads that list to emit one
 * CREATE TABLE per table of the requested database. Within a table the columns come integers
 * first, then texts, then blobs, each group in its listed order. locationForTableType() reads only
 * kLocations, which is separate from kTables, so type 21 names a "test" table that no schema
 * creates.
 */
#include "android/AndroidSchema.h"

#include <sstream>

namespace AndroidSchema {
namespace {

// One whitelisted table: its columns by type code, blank-separated, in whitelist order.
struct TableText {
    // Compared exactly against the name passed to createStatements(), so it must be spelled
    // "amessage" or "acontact" to be created.
    const char* database;
    const char* table;
    // Each list is split on whitespace; an empty string adds no columns, as for most of the blob
    // lists.
    const char* integers;
    const char* texts;
    // Non-empty only for data (data15) and siminfo (access_rules).
    const char* blobs;
};

// threads2 and threadssms carry the same columns with the same codes.
constexpr const char* kThreadsSmsIntegers =
    "_id _count msg_count type thread_id date date_sent read seen status person protocol reply_path_present "
    "locked sub_id error_code";
// Shared by the threads2 and threadssms entries, so both tables are created with identical columns
// in identical order.
constexpr const char* kThreadsSmsTexts = "snippet address subject body service_center creator";

// The column whitelist of the received rows, table by table, in the order it is filled.
constexpr TableText kTables[] = {
    {"amessage", "threads",
     "_id _count type error date message_count read has_attachment snippet_cs archived",
     "snippet recipient_ids", ""},
    {"amessage", "sms",
     "_id _count seen thread_id error_code status date_sent type locked protocol date person "
     "reply_path_present "
     "read sub_id",
     "body service_center address subject creator", ""},
    {"amessage", "pdu",
     "_id _count thread_id date date_sent msg_box read sub_cs exp m_type v m_size pri rr rpt_a resp_st st "
     "retr_st retr_txt_cs read_status ct_cls d_tm d_rpt locked sub_id seen text_only",
     "m_id sub ct_t ct_l m_cls tr_id retr_txt resp_txt creator", ""},
    {"amessage", "part", "_id _count mid chset seq ctt_s", "_data text cid cl cd name ct ctt_t fn", ""},
    {"amessage", "pending_msgs",
     "_id _count proto_type msg_id msg_type err_type err_code retry_index due_time pending_sub_id last_try",
     "", ""},
    {"amessage", "threads2", kThreadsSmsIntegers, kThreadsSmsTexts, ""},
    {"amessage", "threadssms", kThreadsSmsIntegers, kThreadsSmsTexts, ""},
    {"acontact", "contacts",
     "_id _count last_time_contacted is_user_profile display_name_source contact_last_updated_timestamp "
     "pinned "
     "times_contacted contact_presence in_visible_group starred send_to_voicemail photo_id has_phone_number "
     "photo_file_id name_raw_contact_id in_default_directory",
     "phonetic_name phonetic_name_style display_name display_name_alt contact_status contact_status_icon "
     "contact_status_label contact_status_ts contact_status_res_package custom_ringtone photo_uri "
     "photo_thumb_uri "
     "sort_key sort_key_alt contact_chat_capability lookup",
     ""},
    {"acontact", "data",
     "_id _count send_to_voicemail times_contacted has_phone_number display_name_source times_used "
     "in_visible_group name_raw_contact_id version photo_id last_time_used starred data_version "
     "is_super_primary "
     "last_time_contacted is_primary contact_last_updated_timestamp dirty contact_id pinned raw_contact_id "
     "photo_file_id raw_contact_is_user_profile in_default_directory carrier_presence",
     "account_name account_type account_type_and_data_set phonetic_name phonetic_name_style mimetype status "
     "status_icon status_label status_ts status_res_package display_name display_name_alt contact_status "
     "contact_status_icon contact_status_label contact_status_ts contact_status_res_package custom_ringtone "
     "data1 data2 data3 data4 data5 data6 data7 data8 data9 data10 data11 data12 data13 data14 "
     "data_sync1 data_sync2 data_sync3 data_sync4 contact_chat_capability res_package photo_uri data_set "
     "contact_presence mode chat_capability sourceid sort_key sort_key_alt photo_thumb_uri group_sourceid "
     "lookup "
     "backup_id hash_id preferred_phone_account_id preferred_phone_account_component_name",
     "data15"},
    {"acontact", "raw_contacts",
     "_id _count last_time_contacted raw_contact_is_user_profile starred send_to_voicemail dirty deleted "
     "display_name_source times_contacted metadata_dirty aggregation_mode version contact_id pinned",
     "data_set phonetic_name phonetic_name_style sourceid backup_id custom_ringtone account_type sync1 sync2 "
     "sync3 sync4 display_name display_name_alt sort_key sort_key_alt account_name account_type_and_data_set",
     ""},
    {"acontact", "canonical_addresses", "_id _count", "address", ""},
    {"acontact", "groups",
     "_id _count dirty version summ_count summ_phones group_visible deleted should_sync favorites auto_add "
     "group_is_read_only",
     "data_set account_name account_type sourceid res_package title title_res sync1 sync2 sync3 sync4 "
     "system_id "
     "notes",
     ""},
    {"acontact", "settings", "should_sync ungrouped_visible any_unsynced summ_count summ_phones",
     "account_name account_type data_set", ""},
    {"acontact", "siminfo",
     "_id sim_id name_source color display_number_format data_roaming mcc mnc sim_provisioning_status "
     "is_embedded is_removable enable_cmas_extreme_threat_alerts enable_cmas_severe_threat_alerts "
     "enable_cmas_amber_alerts enable_emergency_alerts alert_sound_duration alert_reminder_interval "
     "enable_alert_vibrate enable_alert_speech enable_etws_test_alerts enable_channel_50_alerts "
     "enable_cmas_test_alerts show_cmas_opt_out_dialog volte_vt_enabled vt_ims_enabled wfc_ims_enabled "
     "wfc_ims_mode wfc_ims_roaming_mode wfc_ims_roaming_enabled",
     "icc_id display_name carrier_name number card_id", "access_rules"},
    {"amessage", "imft",
     "_id delivered_count message_type type displayed_counter transaction_id rcsdb_id sim_slot "
     "expiry_timestamp "
     "updated_timestamp time_len media_id seen hidden timedmsg_expiry secret_mode locked secret_message "
     "re_type "
     "favorite thread_id status app_id is_bot display_notification_status read safe_message sef_type "
     "bin_info "
     "msg_id date_sent reserved service_type using_mode ft_mech spam_report date delivered_timestamp "
     "file_size "
     "bytes_transf",
     "imdn_message_id re_original_body object_id from_address device_name ext_info user_alias "
     "re_recipient_address file_path re_original_key reject_reason re_count_info sim_imsi content_type "
     "re_file_name address chat_session_id safe_image_path file_name re_content_type session_id "
     "thumbnail_path "
     "re_content_uri correlation_tag creator re_body cancel_reason remote_uri recipients cmc_prop",
     ""},
    {"amessage", "imchat",
     "_id bin_info secret_message hidden delivered_count transaction_id service_type using_mode spam_report "
     "message_type rcsdb_id date favorite delivered_timestamp app_id seen thread_id locked updated_timestamp "
     "is_bot date_sent display_notification_status reserved status timedmsg_expiry secret_mode safe_message "
     "type "
     "displayed_counter sim_slot read msg_id re_type",
     "re_content_type recipients object_id cmc_prop ext_info re_file_name correlation_tag sticker_id "
     "session_id "
     "mcloud_filename user_alias device_name safe_image_path imdn_message_id re_count_info body content_type "
     "remote_uri re_original_body re_recipient_address from_address re_content_uri re_original_key creator "
     "re_body sim_imsi address",
     ""},
    {"amessage", "imthreads",
     "_id normal_thread_id thread_service_type has_attachment message_type bin_status date delete_expiry "
     "unread_count read conversation_type pin_to_top pa_thread using_mode reply_all error secret_mode "
     "snippet_type opened chat_type is_mute snippet_cs message_date message_count alert_expired",
     "translate_mode session_id display_recipient_ids recipient_ids im_type snippet self_phone_number "
     "im_contribution_id im_conversation_id",
     ""},
};

// Wire table types 1 to 21 (index 0 unused): the database and table their rows go to.
constexpr Location kLocations[] = {
    {"", ""},
    {"amessage", "sms"},                  // 1 ett_m_sms
    {"amessage", "pdu"},                  // 2 ett_m_pdu
    {"amessage", "threads"},              // 3 ett_m_threads
    {"amessage", "part"},                 // 4 ett_m_part
    {"acontact", "contacts"},             // 5 ett_c_contacts
    {"acontact", "raw_contacts"},         // 6 ett_c_rawcontacts
    {"acontact", "data"},                 // 7 ett_c_data
    {"acontact", "canonical_addresses"},  // 8 ett_c_canonicaladdresses
    {"acontact", "groups"},               // 9 ett_c_groups
    {"amessage", "pending_msgs"},         // 10 ett_m_pending
    {"acontact", "settings"},             // 11 ett_c_settings
    {"amessage", ""},                     // 12 ett_m_draft: no table
    {"acontact", "siminfo"},              // 13 ett_p_siminfo
    {"amessage", "threadssms"},           // 14 ett_m_threadssms
    {"amessage", "imft"},                 // 15 ett_m_imft
    {"amessage", ""},                     // 16 ett_m_imftfile: no table
    {"amessage", ""},                     // 17 ett_m_imthumbnail: no table
    {"amessage", "imchat"},               // 18 ett_m_imchats
    {"amessage", "threads2"},             // 19 ett_m_threads2
    {"amessage", "imthreads"},            // 20 ett_m_imthreads
    {"test", "test"},                     // 21 ett_test
};

// Reads blank-separated words with stream extraction, so runs of spaces and leading or trailing
// blanks give no empty names. Each word becomes one Column with the given code, appended after
// those already present, and duplicate words are kept as separate columns.
void appendColumns(std::vector<Column>& columns, const char* names, int code) {
    std::istringstream words(names);
    std::string name;
    while (words >> name) columns.push_back({name, code});
}

// Expands each entry in list order. For "part" this gives six INTEGER-coded columns from _id to
// ctt_s, then nine TEXT-coded ones from _data to fn, 15 in all, with _id at index 0.
std::vector<Table> buildTables() {
    std::vector<Table> tables;
    for (const TableText& text : kTables) {
        Table table{text.database, text.table, {}};
        appendColumns(table.columns, text.integers, kInteger);
        appendColumns(table.columns, text.texts, kText);
        appendColumns(table.columns, text.blobs, kBlob);
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace

// Built once on the first call; a function-local static is initialised under the language's
// thread-safe rule, and the reference stays valid until exit.
const std::vector<Table>& tables() {
    static const std::vector<Table> all = buildTables();
    return all;
}

// Index 0 and anything past the last entry give an empty Location: 0, -3 and 22 all fail the range
// check. Types 12, 16 and 17 pass it and return "amessage" with an empty table. The views point at
// string literals, so they never dangle.
Location locationForTableType(int tableType) {
    if (tableType < 1 || tableType >= static_cast<int>(std::size(kLocations))) return {};
    return kLocations[tableType];
}

// Only kInteger and kBlob are mapped explicitly; kText and any other code, such as 2, fall through
// to TEXT.
std::string_view sqlType(int code) {
    switch (code) {
        case kInteger:
            return "INTEGER";
        case kBlob:
            return "BLOB";
        default:
            return "TEXT";
    }
}

// Walks tables() in list order, so for "amessage" the statements come threads, sms, pdu, part,
// pending_msgs, threads2, threadssms, imft, imchat, imthreads. A name matching no table, such as
// "test", gives an empty vector.
std::vector<std::string> createStatements(std::string_view database) {
    // No keys or constraints: whatever the phone sends must be stored, duplicates included.
    std::vector<std::string> statements;
    for (const Table& table : tables()) {
        // The comparison is exact and case-sensitive, so "AMessage" matches nothing.
        if (table.database != database) continue;
        std::string sql = "CREATE TABLE \"" + table.table + "\" (";
        // Each column adds its double-quoted name, its SQL type and a trailing comma-space; for
        // example, sms's first column becomes "_id" INTEGER followed by a comma and a space.
        for (const Column& column : table.columns)
            sql += "\"" + column.name + "\" " + std::string(sqlType(column.code)) + ", ";
        // The JSON column always comes last and closes the list, which is what makes the
        // comma-space left by each whitelisted column valid. For canonical_addresses this gives
        // CREATE TABLE "canonical_addresses" ("_id" INTEGER, "_count" INTEGER, "address" TEXT,
        // "customized_data_json" TEXT).
        sql += "\"" + std::string(kCustomizedDataJson) + "\" TEXT)";
        statements.push_back(std::move(sql));
    }
    return statements;
}

}  // namespace AndroidSchema

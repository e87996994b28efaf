// The command handlers of the web commands, as the command table names
// them. Each takes no arguments, reads its parameters through getval, writes
// its whole reply (header lines, empty line, body) to standard output and
// returns 0 as a rule.
#pragma once

// Camera settings, status and discovery.
int cgi_ipcam_modify();
int cgi_ipcam_update_new();
int cgi_ipcam_autodetect();
int cgi_ipcam_status();
int cgi_ipcam_status_update();
int cgi_ipcam_search();
// The older search handler; the command table leaves it out.
int cgi_ipcam_upnp_xml();
int cgi_ipcam_rec();
int cgi_ipcam_videoparam();
int cgi_ipcam_videoparam_update();
int cgi_ipcam_lens_setting_update();
int cgi_ipcam_lens_setting();
int cgi_ipcam_ptzsetting();
int cgi_ipcam_substreaming();
int cgi_ipcam_substreaming_update();
int cgi_ipcam_motion_restriction();
int cgi_wizard_1();

// Recording, schedules, events, mail, e-map and I/O boxes.
int cgi_email_update();
int cgi_email_xml();
int cgi_ipcam_event();
int cgi_ipcam_event_update();
int cgi_ipcam_schedule();
int cgi_ipcam_schedule_update();
int cgi_ipcam_recordingmode_xml();
int cgi_ipcam_recordingmode_update();
int cgi_ipcam_recordingmode_schedule_update();
int cgi_smtptest();
int cgi_start_always_recording();
int cgi_manual_recording();
int cgi_manual_recording_update();
int cgi_emap();
int cgi_iobox_settings();
int cgi_iobox_settings_update();
int cgi_iopin_settings();
int cgi_iopin_settings_update();

// System settings.
int cgi_ipcam_liveserver_update();
int cgi_ipcam_liveserver_xml();
int cgi_ipcam_cmsserver_update();
int cgi_ipcam_cmsserver_xml();
int cgi_ipcam_cpumem();
int cgi_port_check();
int logquery();
int cgi_query_hardwarelog();
int cgi_do_log_login();
int cgi_pos_query_setting();
int cgi_pos_commit_setting();
int cgi_pos_upload_setting();
int cgi_pos_download_setting();
int cgi_autoarchive();
int cgi_archiveserver();
int cgi_autoarchive_update();
int cgi_archive_server_test();
int cgi_ddns();
int cgi_upnpc_igd();
int cgi_ipcam_users_access_update();
int cgi_ipcam_users_access_query();

// Built but given no command word: the rights of every user as XML, the
// listing of a volume folder's files, and the engineering handler of the
// dump files (it names its own word, "engmode", in its links).
int cgi_ipcam_users_access();
int cgi_getallfilenames();
int cgi_zylo_debug();

// True when the shadow file has an account of this name, compared without
// regard to case.
bool checkUserExisted(const char* name);

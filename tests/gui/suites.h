// The window test suites; each runs its QTest class and returns its status.
#pragma once

int run_codec_tests(int argc, char** argv);
int run_window_tests(int argc, char** argv);
int run_run_tests(int argc, char** argv);
int run_about_help_tests(int argc, char** argv);
int run_dialog_tests(int argc, char** argv);
int run_profile_tests(int argc, char** argv);
int run_layout_tests(int argc, char** argv);

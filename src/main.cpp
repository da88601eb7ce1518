/*
 * Passes the command line unchanged to `dispatch`, whose result becomes the exit status.
 */
#include "front/dispatcher.h"

int main(int argc, char** argv) { return dispatch(argc, argv); }

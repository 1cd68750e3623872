/* An engine library that lacks sqlite3_bind_parameter_index: the binding must refuse it. */
const char *sqlite3_libversion(void)
{
    return "0.0.0-fake";
}

int sqlite3_open(const char *fileName, void **db)
{
    (void)fileName;
    *db = 0;
    return 14;
}

int sqlite3_table_column_metadata(void)
{
    return 1;
}

#ifndef KESTRUM_MASTER_STORE_BACKUP_H
#define KESTRUM_MASTER_STORE_BACKUP_H

// Copies the master store to the first free "IviConfigurationStore-N.bak" (N from 1) in the
// folder "ternix" beside it, and logs the outcome. A failed backup does not stop the run.
void backupMasterStore(const char *cfgStorePath);

#endif

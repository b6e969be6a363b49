/*
 * The central server's role guard, loaded by the server at its start (shared_preload_libraries).
 *
 * PostgreSQL lets every role change some of its own attributes: its password and validity, and the settings its
 * later sessions begin with (ALTER ROLE ... SET, also IN DATABASE). The client role's password is public, so any
 * client could give the client role settings that every later server session of it, the pooler's included, takes
 * before a query of its own can run: a library to load at log-in that does not exist, and no session logs in.
 * The system's logins never change a role: the installer and the server's sentinel, which do, are superusers.
 * So a role that is no superuser may not run ALTER ROLE / ALTER USER in any form (attributes, password, validity,
 * settings, RESET); it is refused with 42501 before anything is changed.
 */
#include "postgres.h"

#include "fmgr.h"
#include "miscadmin.h"
#include "nodes/parsenodes.h"
#include "tcop/utility.h"
#include "utils/acl.h"

PG_MODULE_MAGIC;

void _PG_init(void);

static ProcessUtility_hook_type previous_hook = NULL;

/* The role a statement names, as the user wrote it. */
static const char *
named_role(const RoleSpec *role)
{
    if (role == NULL)
        return "ALL";
    switch (role->roletype) {
    case ROLESPEC_CSTRING:
        return role->rolename;
    case ROLESPEC_CURRENT_ROLE:
    case ROLESPEC_CURRENT_USER:
        return GetUserNameFromId(GetUserId(), false);
    case ROLESPEC_SESSION_USER:
        return GetUserNameFromId(GetSessionUserId(), false);
    case ROLESPEC_PUBLIC:
        return "public";
    }
    return "?";
}

static void
refuse_role_changes(PlannedStmt *pstmt, const char *queryString, bool readOnlyTree, ProcessUtilityContext context,
                    ParamListInfo params, QueryEnvironment *queryEnv, DestReceiver *dest, QueryCompletion *qc)
{
    Node *statement = pstmt->utilityStmt;
    const RoleSpec *role = NULL;
    bool refused = false;

    if (IsA(statement, AlterRoleStmt)) {
        role = ((AlterRoleStmt *) statement)->role;
        refused = true;
    } else if (IsA(statement, AlterRoleSetStmt)) {
        role = ((AlterRoleSetStmt *) statement)->role;
        refused = true;
    }
    if (refused && !superuser())
        ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                        errmsg("permission denied to change settings of role %s", named_role(role)),
                        errdetail("Only a superuser may change a role's attributes, password or settings.")));

    if (previous_hook)
        previous_hook(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
    else
        standard_ProcessUtility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
}

void
_PG_init(void)
{
    previous_hook = ProcessUtility_hook;
    ProcessUtility_hook = refuse_role_changes;
}

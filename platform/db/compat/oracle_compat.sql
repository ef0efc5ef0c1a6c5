-- Oracle compatibility schema of the stand-in database (PostgreSQL 15 + orafce).
--
-- Installed once per database by `scripts/standin-db init` as the cluster superuser; it can be run
-- again on the same database (every statement is idempotent). Needs the orafce extension and a
-- superuser; a program can load it by sending the whole file in one simple-query call (PQexec).
--
-- Contract with the database-access layer (platform/db):
--
-- Schemas
--   "SYS"     catalogue views, DUAL, the Oracle type domains and the functions below (owned by role SYS).
--   "PUBLIC"  exists, readable by everyone, like Oracle's PUBLIC owner.
--   "<USER>"  every Oracle user is a LOGIN role "<USER>" (upper case) owning schema "<USER>".
--   Session search_path (set per role by `standin-db create-user`, and "$user"-first per database):
--       "<USER>", "SYS", "PUBLIC", oracle, pg_catalog, public
--   so unqualified names find the user's objects, then the catalogue views and functions here, then
--   orafce's Oracle functions (oracle.substr, nvl, decode, ... win over pg_catalog's), then PostgreSQL's.
--   current_schema() is therefore the user's schema.
--
-- DDL: Oracle type -> column type the layer writes -> what ALL_TAB_COLUMNS reports
--   VARCHAR2(n) [BYTE] / VARCHAR(n)    oracle.varchar2(n)            VARCHAR2, n bytes, CHAR_USED B
--   VARCHAR2(n CHAR)                   varchar(n)                    VARCHAR2, n, CHAR_USED C
--   NVARCHAR2(n)                       oracle.nvarchar2(n)           NVARCHAR2, DATA_LENGTH 2n, CHAR_LENGTH n
--   CHAR(n) / NCHAR(n)                 char(n)                       CHAR, n
--   NUMBER / NUMBER(p) / NUMBER(p,s)   "SYS".number / numeric(p,0) / numeric(p,s)   NUMBER, precision, scale
--                                      ("SYS".number: numeric refusing 10^126 and past, ORA-01426)
--   INTEGER / FLOAT / DOUBLE PRECISION numeric(38,0) / "SYS".number  NUMBER
--   BINARY_FLOAT / BINARY_DOUBLE       real / double precision       BINARY_FLOAT / BINARY_DOUBLE
--   DATE                               oracle.date                   DATE (orafce: timestamp(0))
--   TIMESTAMP[(p)]                     timestamp(p)                  TIMESTAMP(p) (p 0..6, default 6)
--   TIMESTAMP[(p)] WITH TIME ZONE      "SYS".timestamp_tz(p)         TIMESTAMP(p) WITH TIME ZONE
--                                      (each value keeps its own zone; COPY must not load it)
--   TIMESTAMP[(p)] WITH LOCAL TIME ZONE  "SYS".timestamp_ltz         TIMESTAMP(6) WITH LOCAL TIME ZONE
--   CLOB / NCLOB / LONG / BFILE        "SYS".clob / nclob / long / bfile      (domains over text)
--   BLOB / RAW(n) / LONG RAW           "SYS".blob / raw / long_raw            (domains over bytea;
--                                      RAW keeps no length and reads back as 2000)
--   INTERVAL YEAR(p) TO MONTH          interval year to month        INTERVAL YEAR(p) TO MONTH
--   INTERVAL DAY(p) TO SECOND(f)       interval day to second(f)     INTERVAL DAY(p) TO SECOND(f)
--   Plain text / bytea / varchar / int / date columns read back as CLOB / BLOB / VARCHAR2 / NUMBER / DATE.
--   Result columns of a domain type reach libpq with the base type's OID and typmod (oracle.date:
--   timestamp, typmod 0); oracle.varchar2/nvarchar2 have their own OIDs (look them up by name).
--   The layer notes the Oracle type a column was declared with where the column type above stands
--   for several (NCHAR, FLOAT, INTEGER, RAW(n), ...): ALL_TAB_COLUMNS reports the declared one.
--   DATA_DEFAULT: the text as written when the layer noted it; else 'abc'::type casts are stripped
--   ('abc'; numbers bare), NULL::type reads NULL, and oracle.sysdate() and
--   CAST(statement_timestamp() AS oracle.date) read back as sysdate.
--
-- Functions (lower-case names, found through the search path; do not fold their names to upper case):
--   sys_context(namespace, parameter [, length])   USERENV: CURRENT_SCHEMA, CURRENT_USER, SESSION_USER,
--       DB_NAME, INSTANCE_NAME, SERVICE_NAME, SID, SESSIONID, IP_ADDRESS, LANGUAGE, ISDBA, ...
--   to_date(text, fmt [, nls]) -> timestamp (seconds precision)
--   to_timestamp(text, fmt [, nls]) -> timestamp
--   to_timestamp_tz(text, fmt [, nls]) -> "SYS".timestamp_tz: keeps the zone as given, like Oracle; text form
--       'YYYY-MM-DD HH24:MI:SS.FF6 +HH:MM' (or a region name), converts implicitly to timestamptz and
--       by assignment to timestamp/oracle.date (the wall time as written); to_char prints its own zone
--   to_char(timestamp | timestamptz | date, fmt [, nls]) -> text      (numbers keep PostgreSQL's to_char)
--   from_tz(timestamp, zone) -> "SYS".timestamp_tz: the written time in the zone ('[+|-]hh:mi' or a region)
--   ora_at_time_zone(value, zone) -> "SYS".timestamp_tz: what the layer writes for `value AT TIME ZONE
--       zone` (an offset counts east of UTC, as in Oracle) and `value AT LOCAL`
--   "SYS".timestamp_tz plus or minus an interval keeps its zone; plus or minus a number of days is a
--       DATE of its own wall time; GREATEST, LEAST, ORDER BY and DISTINCT compare its instants
--   ora_greatest(VARIADIC anyarray), ora_least(VARIADIC anyarray): what the layer writes for GREATEST
--       and LEAST; NULL when any argument is NULL, as in Oracle; each later argument is written as
--       ora_like(argument, CASE WHEN false THEN first END), converted to the first one's type
--       (a text beside a number read as a number, a number or date beside a text written as one)
--   ora_extract_zone(field, value): what the layer writes for EXTRACT(TIMEZONE_HOUR | TIMEZONE_MINUTE
--       | TIMEZONE_REGION | TIMEZONE_ABBR FROM value): the value's own zone (ORA-30076 without one)
--   sys_extract_utc(zoned value) -> timestamp; to_char(zoned value) -> its written time and zone
--   an instant (timestamptz: SYSTIMESTAMP, a WITH LOCAL TIME ZONE column) plus or minus a number
--       of days is a DATE of its wall time in the session's time zone
--   trunc, round, add_months, last_day, next_day, months_between of a "SYS".timestamp_tz take its
--       own wall time; nvl, decode, max, min give it with its zone
--   to_char(interval) -> '+DD HH:MI:SS.FFFFFF' or '+YY-MM', as Oracle writes an interval
--   ora_interval(text, lead, lead precision, trail, fraction) -> interval: what the layer writes for
--       the literal INTERVAL 'text' lead(p) TO trail(f); the sign is the whole value's, as in Oracle
--   to_dsinterval(text), to_yminterval(text) -> interval: Oracle's text of an interval
--       ('[+|-]d hh:mi:ss[.f]', '[+|-]y-m') or the ISO form; the layer binds INTERVAL columns so
--   Masks: YYYY SYYYY YYY YY Y RRRR RR MM MON MONTH DD DDD D DY DAY HH HH12 HH24 MI SS SSSSS FF FF1-FF9
--   X AM PM A.M. P.M. TZH TZM TZR TZD J FM FX, "quoted text", punctuation; English names only.
--   Conversion errors carry the Oracle text in the message, e.g. "ORA-01843: not a valid month",
--   "ORA-01861: literal does not match format string" (SQLSTATE 22007/22008/22023): pass such
--   messages through unchanged.
--   hextoraw(text) -> bytea: hexadecimal digits to bytes ('' and NULL give NULL; ORA-01465 for others)
--   to_clob(text), to_nclob(text) -> text: the text as a large object; scripts join texts longer than
--       a literal takes from pieces of to_clob('...') || to_clob('...')
--   kestrova_compat_version() -> text: the version of this file as installed.
--
-- Catalogue views (in "SYS", upper-case names and columns, Oracle type texts, upper-case object names
-- as stored): ALL_USERS, ALL_OBJECTS, USER_OBJECTS, ALL_TABLES, USER_TABLES, ALL_VIEWS, USER_VIEWS,
-- ALL_TAB_COLUMNS, USER_TAB_COLUMNS, ALL_CONSTRAINTS, USER_CONSTRAINTS, ALL_CONS_COLUMNS,
-- USER_CONS_COLUMNS, ALL_INDEXES, USER_INDEXES, ALL_IND_COLUMNS, USER_IND_COLUMNS, DUAL.
-- A primary key or unique constraint is backed by a unique index and so shows in the index views.
-- ALL_* list objects of Oracle users (schemas owned by the role of the same name, SYS) and of PUBLIC
-- that the current user holds a privilege on; USER_* those in the current user's own schema.

SET client_min_messages = warning;

CREATE EXTENSION IF NOT EXISTS orafce;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'SYS') THEN
    CREATE ROLE "SYS" NOLOGIN;
  END IF;
END
$$;

CREATE SCHEMA IF NOT EXISTS "SYS" AUTHORIZATION "SYS";
CREATE SCHEMA IF NOT EXISTS "PUBLIC";
GRANT USAGE ON SCHEMA "SYS" TO PUBLIC;
GRANT USAGE ON SCHEMA "PUBLIC" TO PUBLIC;

-- Search path for every role without one of its own.
DO $$
BEGIN
  EXECUTE pg_catalog.format(
    'ALTER DATABASE %I SET search_path = "$user", "SYS", "PUBLIC", oracle, pg_catalog, public',
    pg_catalog.current_database());
END
$$;

CREATE OR REPLACE FUNCTION "SYS".kestrova_compat_version() RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT '1' $$;

------------------------------------------------------------------------------------------------------
-- Oracle type domains for the types PostgreSQL has no name for; the catalogue maps them back.

DO $$
DECLARE
  d record;
BEGIN
  FOR d IN
    SELECT * FROM (VALUES
      ('clob', 'text'), ('nclob', 'text'), ('long', 'text'), ('bfile', 'text'),
      ('blob', 'bytea'), ('raw', 'bytea'), ('long_raw', 'bytea'),
      ('timestamp_ltz', 'timestamp(6) with time zone')) AS v(name, base)
  LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_type t
                   WHERE t.typname = d.name AND t.typnamespace = '"SYS"'::regnamespace) THEN
      EXECUTE pg_catalog.format('CREATE DOMAIN "SYS".%I AS %s', d.name, d.base);
    END IF;
  END LOOP;
END
$$;

-- NUMBER without a precision, and FLOAT: Oracle keeps a value under 10^126 in magnitude and
-- refuses a larger one (ORA-01426), where the server's numeric takes a hundred thousand digits.
-- The check is a domain's, so COPY, INSERT, UPDATE and CAST all pass it.
-- The server's numeric also reads 'NaN', 'Infinity' and '-inf', which Oracle reads as no number
-- (ORA-01722).
CREATE OR REPLACE FUNCTION "SYS".ora_number_overflow(p_value numeric) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
  IF p_value = 'NaN'::numeric OR p_value IN ('Infinity'::numeric, '-Infinity'::numeric) THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01722: invalid number', ERRCODE = '22P02';
  END IF;
  RAISE EXCEPTION USING MESSAGE = 'ORA-01426: numeric overflow', ERRCODE = '22003';
END
$$;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_type t
                 WHERE t.typname = 'number' AND t.typnamespace = '"SYS"'::regnamespace) THEN
    CREATE DOMAIN "SYS".number AS numeric CONSTRAINT number_range
      CHECK (VALUE IS NULL OR pg_catalog.abs(VALUE) < 1e126 OR "SYS".ora_number_overflow(VALUE));
  END IF;
END
$$;

CREATE OR REPLACE VIEW "SYS"."DUAL" AS SELECT 'X'::varchar(1) AS "DUMMY";

-- TO_NUMBER gives a NUMBER: past its range it is refused (ORA-01426), and a table made from it
-- keeps the range.
CREATE OR REPLACE FUNCTION "SYS".to_number(p_value text) RETURNS "SYS".number
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT oracle.to_number(p_value)::"SYS".number $$;
CREATE OR REPLACE FUNCTION "SYS".to_number(p_value numeric) RETURNS "SYS".number
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT oracle.to_number(p_value)::"SYS".number $$;
CREATE OR REPLACE FUNCTION "SYS".to_number(p_value text, p_format text) RETURNS "SYS".number
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT pg_catalog.to_number(p_value, p_format)::"SYS".number
$$;

-- A table made from a query (CREATE TABLE ... AS SELECT) lists a numeric column of no precision
-- as a NUMBER: it gets NUMBER's range too, its rows checked as it does.
CREATE OR REPLACE FUNCTION "SYS".ora_bound_numbers(p_table regclass) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  col record;
BEGIN
  FOR col IN SELECT a.attname FROM pg_catalog.pg_attribute a
              WHERE a.attrelid = p_table AND a.attnum > 0 AND NOT a.attisdropped
                AND a.atttypid = 'pg_catalog.numeric'::pg_catalog.regtype AND a.atttypmod = -1
              ORDER BY a.attnum LOOP
    EXECUTE pg_catalog.format('ALTER TABLE %s ALTER COLUMN %I TYPE "SYS".number', p_table,
                              col.attname);
  END LOOP;
END
$$;

------------------------------------------------------------------------------------------------------
-- SYS_CONTEXT

CREATE OR REPLACE FUNCTION "SYS".sys_context(p_namespace text, p_parameter text) RETURNS text
LANGUAGE plpgsql STABLE PARALLEL SAFE AS $$
DECLARE
  p text := pg_catalog.upper(pg_catalog.btrim(p_parameter));
BEGIN
  IF p_namespace IS NULL OR p_parameter IS NULL THEN
    RETURN NULL;
  END IF;
  IF pg_catalog.upper(pg_catalog.btrim(p_namespace)) <> 'USERENV' THEN
    RETURN NULL; -- no application contexts are defined here
  END IF;
  CASE p
    WHEN 'CURRENT_SCHEMA' THEN RETURN pg_catalog.current_schema();
    WHEN 'CURRENT_SCHEMAID' THEN
      RETURN (SELECT n.oid::text FROM pg_catalog.pg_namespace n WHERE n.nspname = pg_catalog.current_schema());
    WHEN 'CURRENT_USER', 'SESSION_USER', 'PROXY_USER' THEN
      RETURN CASE WHEN p = 'CURRENT_USER' THEN current_user::text ELSE session_user::text END;
    WHEN 'CURRENT_USERID', 'SESSION_USERID' THEN
      RETURN (SELECT r.oid::text FROM pg_catalog.pg_roles r
              WHERE r.rolname = CASE WHEN p = 'CURRENT_USERID' THEN current_user ELSE session_user END);
    WHEN 'DB_NAME', 'DB_UNIQUE_NAME', 'INSTANCE_NAME', 'SERVICE_NAME', 'CON_NAME', 'CDB_NAME' THEN
      RETURN pg_catalog.current_database();
    WHEN 'DB_DOMAIN', 'CLIENT_INFO', 'CLIENT_IDENTIFIER', 'ACTION', 'OS_USER', 'HOST', 'TERMINAL',
         'PROXY_USERID', 'ENTERPRISE_IDENTITY', 'EXTERNAL_NAME' THEN
      RETURN NULL;
    WHEN 'MODULE' THEN RETURN nullif(pg_catalog.current_setting('application_name'), '');
    WHEN 'SID', 'SESSIONID' THEN RETURN pg_catalog.pg_backend_pid()::text;
    WHEN 'INSTANCE' THEN RETURN '1';
    WHEN 'IP_ADDRESS' THEN RETURN pg_catalog.host(pg_catalog.inet_client_addr());
    WHEN 'SERVER_HOST' THEN RETURN 'localhost';
    WHEN 'NETWORK_PROTOCOL' THEN
      RETURN CASE WHEN pg_catalog.inet_client_addr() IS NULL THEN 'beq' ELSE 'tcp' END;
    WHEN 'ISDBA' THEN
      RETURN CASE WHEN (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user)
                  THEN 'TRUE' ELSE 'FALSE' END;
    WHEN 'AUTHENTICATION_METHOD' THEN RETURN 'PASSWORD';
    WHEN 'AUTHENTICATED_IDENTITY' THEN RETURN session_user::text;
    WHEN 'LANGUAGE' THEN RETURN 'AMERICAN_AMERICA.AL32UTF8';
    WHEN 'LANG' THEN RETURN 'US';
    WHEN 'NLS_TERRITORY' THEN RETURN 'AMERICA';
    WHEN 'NLS_DATE_LANGUAGE' THEN RETURN 'AMERICAN';
    WHEN 'NLS_CALENDAR' THEN RETURN 'GREGORIAN';
    WHEN 'NLS_SORT' THEN RETURN 'BINARY';
    WHEN 'NLS_CURRENCY' THEN RETURN '$';
    WHEN 'NLS_DATE_FORMAT' THEN RETURN 'DD-MON-RR';
    WHEN 'DATABASE_ROLE' THEN RETURN 'PRIMARY';
    WHEN 'CURRENT_EDITION_NAME', 'SESSION_EDITION_NAME' THEN RETURN 'ORA$BASE';
    WHEN 'BG_JOB_ID', 'FG_JOB_ID' THEN RETURN NULL;
    ELSE
      RAISE EXCEPTION USING MESSAGE = 'ORA-02003: invalid USERENV parameter', ERRCODE = '22023';
  END CASE;
END
$$;

CREATE OR REPLACE FUNCTION "SYS".sys_context(p_namespace text, p_parameter text, p_length integer)
RETURNS text LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT pg_catalog.substr("SYS".sys_context(p_namespace, p_parameter), 1,
                           least(greatest(coalesce(p_length, 256), 1), 4000))
$$;

------------------------------------------------------------------------------------------------------
-- Date/time masks, text -> date/time.
--
-- ora_dt_compile turns a mask into a token list once (constant masks are folded at planning time,
-- because the wrappers below are inlinable SQL functions); ora_dt_scan reads one value with it.
-- Tokens: element names (YYYY, MM, FF9, AM, TZH, ...), 'P:<punctuation>', 'L:<quoted literal>', 'FX'.
-- The first ten entries describe a fast path for all-numeric masks such as YYYY-MM-DD HH24:MI:SS:
-- [1] the text's shape with every digit as 9 ('' when the mask has no fast path), then the positions
-- of year, month, day, hour, hour kind (24/12), minute, second, fraction and the fraction's width.
-- A text of exactly that shape is read by position (ora_dt_fast); anything else takes the general
-- path (ora_dt_scan), which also gives the precise error.

CREATE OR REPLACE FUNCTION "SYS".ora_dt_fast_path(p_toks text[]) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  tok text;
  shape text := '';
  pos integer := 1;
  w integer;
  slots text[] := ARRAY['', '', '', '', '', '', '', '', '', ''];
  none constant text[] := ARRAY['', '', '', '', '', '', '', '', '', ''];
BEGIN
  FOREACH tok IN ARRAY p_toks LOOP
    IF tok LIKE 'P:%' OR tok LIKE 'L:%' THEN
      IF pg_catalog.substr(tok, 3) ~ '[0-9]' THEN
        RETURN none;
      END IF;
      shape := shape || pg_catalog.substr(tok, 3);
      pos := pos + pg_catalog.length(tok) - 2;
      CONTINUE;
    END IF;
    IF tok = 'FX' THEN
      CONTINUE;
    END IF;
    w := CASE WHEN tok = 'YYYY' THEN 4 WHEN tok IN ('MM', 'DD', 'HH24', 'HH', 'MI', 'SS') THEN 2
              WHEN tok LIKE 'FF_' THEN pg_catalog.substr(tok, 3, 1)::integer END;
    IF w IS NULL THEN
      RETURN none;
    END IF;
    CASE tok
      WHEN 'YYYY' THEN slots[2] := pos::text;
      WHEN 'MM' THEN slots[3] := pos::text;
      WHEN 'DD' THEN slots[4] := pos::text;
      WHEN 'HH24' THEN slots[5] := pos::text; slots[6] := '24';
      WHEN 'HH' THEN slots[5] := pos::text; slots[6] := '12';
      WHEN 'MI' THEN slots[7] := pos::text;
      WHEN 'SS' THEN slots[8] := pos::text;
      ELSE slots[9] := pos::text; slots[10] := w::text;
    END CASE;
    shape := shape || pg_catalog.repeat('9', w);
    pos := pos + w;
  END LOOP;
  IF slots[2] = '' OR slots[3] = '' OR slots[4] = '' THEN
    RETURN none;
  END IF;
  slots[1] := shape;
  RETURN slots;
END
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_dt_compile(p_fmt text, p_kind text) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  f text := pg_catalog.upper(p_fmt);
  fl integer := pg_catalog.length(p_fmt);
  i integer := 1;
  j integer;
  c text;
  tok text;
  len integer;
  cls text;
  toks text[] := '{}';
  seen text[] := '{}';
  classes text[] := '{}';
BEGIN
  WHILE i <= fl LOOP
    c := pg_catalog.substr(f, i, 1);
    IF c = '"' THEN
      j := pg_catalog.strpos(pg_catalog.substr(f, i + 1), '"');
      IF j = 0 THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01821: date format not recognized', ERRCODE = '22007';
      END IF;
      IF j > 1 THEN
        toks := toks || ('L:' || pg_catalog.substr(p_fmt, i + 1, j - 1));
      END IF;
      i := i + j + 1;
      CONTINUE;
    END IF;
    IF c !~ '[[:alnum:]]' AND pg_catalog.substr(f, i, 4) NOT IN ('A.M.', 'P.M.') THEN
      j := i;
      WHILE j <= fl AND pg_catalog.substr(f, j, 1) !~ '[[:alnum:]"]' LOOP
        j := j + 1;
      END LOOP;
      toks := toks || ('P:' || pg_catalog.substr(p_fmt, i, j - i));
      i := j;
      CONTINUE;
    END IF;
    tok := NULL;
    IF pg_catalog.substr(f, i, 5) IN ('SYYYY', 'SSSSS', 'MONTH') THEN
      tok := pg_catalog.substr(f, i, 5);
    ELSIF pg_catalog.substr(f, i, 4) IN ('YYYY', 'RRRR', 'HH24', 'HH12', 'A.M.', 'P.M.', 'IYYY') THEN
      tok := pg_catalog.substr(f, i, 4);
    ELSIF pg_catalog.substr(f, i, 3) IN ('YYY', 'MON', 'DDD', 'DAY', 'TZH', 'TZM', 'TZR', 'TZD', 'IYY')
          OR pg_catalog.substr(f, i, 3) ~ '^FF[1-9]$' THEN
      tok := pg_catalog.substr(f, i, 3);
    ELSIF pg_catalog.substr(f, i, 2) IN ('YY', 'RR', 'MM', 'DD', 'DY', 'HH', 'MI', 'SS', 'FF', 'AM', 'PM',
                                         'FM', 'FX', 'WW', 'IW', 'CC', 'IY', 'RM') THEN
      tok := pg_catalog.substr(f, i, 2);
    ELSIF c IN ('Y', 'D', 'J', 'X', 'Q', 'W', 'I') THEN
      tok := c;
    END IF;
    IF tok IS NULL THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01821: date format not recognized', ERRCODE = '22007';
    END IF;
    len := pg_catalog.length(tok);
    i := i + len;
    IF tok = 'FM' THEN
      CONTINUE;
    END IF;
    IF tok = 'FX' THEN
      toks := toks || tok;
      CONTINUE;
    END IF;
    IF tok IN ('IYYY', 'IYY', 'IY', 'I', 'WW', 'IW', 'W', 'Q', 'CC', 'RM') THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01820: format code cannot appear in date input format',
                            ERRCODE = '22007';
    END IF;
    IF tok IN ('A.M.', 'P.M.', 'PM') THEN
      tok := 'AM';
    ELSIF tok = 'FF' THEN
      tok := 'FF9';
    ELSIF tok = 'HH12' THEN
      tok := 'HH';
    END IF;
    IF p_kind = 'D' AND (tok LIKE 'FF_' OR tok LIKE 'TZ_') THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01821: date format not recognized', ERRCODE = '22007';
    END IF;
    IF tok = ANY (seen) THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01810: format code appears twice', ERRCODE = '22007';
    END IF;
    seen := seen || tok;
    cls := CASE
      WHEN tok IN ('SYYYY', 'YYYY', 'YYY', 'YY', 'Y', 'RRRR', 'RR') THEN 'ORA-01812: year may only be specified once'
      WHEN tok IN ('MM', 'MON', 'MONTH') THEN 'ORA-01816: month may only be specified once'
      WHEN tok IN ('D', 'DY', 'DAY') THEN 'ORA-01817: day of week may only be specified once'
      WHEN tok IN ('HH', 'HH24') THEN 'ORA-01813: hour may only be specified once'
    END;
    IF cls IS NOT NULL THEN
      IF cls = ANY (classes) THEN
        RAISE EXCEPTION USING MESSAGE = cls, ERRCODE = '22007';
      END IF;
      classes := classes || cls;
    END IF;
    toks := toks || tok;
  END LOOP;
  IF 'AM' = ANY (seen) AND 'HH24' = ANY (seen) THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01818: ''HH24'' precludes use of meridian indicator',
                          ERRCODE = '22007';
  END IF;
  RETURN "SYS".ora_dt_fast_path(toks) || toks;
END
$$;

-- The fast path: a text of exactly the mask's all-numeric shape, read by position. NULL when the
-- text has another shape or a field is out of range (the general path then names the fault).
CREATE OR REPLACE FUNCTION "SYS".ora_dt_fast(p_str text, p_toks text[]) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  yr integer;
  mon integer;
  dy integer;
  hr integer := 0;
  mi integer := 0;
  sec integer := 0;
  ts timestamp;
  shape text;
  frac integer;
BEGIN
  IF p_toks[1] = '' THEN
    RETURN NULL;
  END IF;
  shape := pg_catalog.translate(p_str, '012345678', '999999999');
  IF shape <> p_toks[1] THEN
    -- A fraction that ends the mask may have fewer digits than the mask allows.
    IF p_toks[9] = '' THEN
      RETURN NULL;
    END IF;
    frac := p_toks[9]::integer;
    IF frac + p_toks[10]::integer - 1 <> pg_catalog.length(p_toks[1]) OR pg_catalog.length(shape) < frac
       OR pg_catalog.length(shape) > pg_catalog.length(p_toks[1])
       OR pg_catalog.left(shape, frac - 1) <> pg_catalog.left(p_toks[1], frac - 1)
       OR pg_catalog.substr(shape, frac) !~ '^9+$' THEN
      RETURN NULL;
    END IF;
  END IF;
  yr := pg_catalog.substr(p_str, p_toks[2]::integer, 4)::integer;
  mon := pg_catalog.substr(p_str, p_toks[3]::integer, 2)::integer;
  dy := pg_catalog.substr(p_str, p_toks[4]::integer, 2)::integer;
  IF p_toks[5] <> '' THEN
    hr := pg_catalog.substr(p_str, p_toks[5]::integer, 2)::integer;
  END IF;
  IF p_toks[7] <> '' THEN
    mi := pg_catalog.substr(p_str, p_toks[7]::integer, 2)::integer;
  END IF;
  IF p_toks[8] <> '' THEN
    sec := pg_catalog.substr(p_str, p_toks[8]::integer, 2)::integer;
  END IF;
  IF yr = 0 OR mon < 1 OR mon > 12 OR dy < 1 OR mi > 59 OR sec > 59
     OR dy > (CASE WHEN mon = 2 THEN (CASE WHEN yr % 4 = 0 AND (yr % 100 <> 0 OR yr % 400 = 0) THEN 29 ELSE 28 END)
                   WHEN mon IN (4, 6, 9, 11) THEN 30 ELSE 31 END)
     OR (CASE WHEN p_toks[6] = '12' THEN hr < 1 OR hr > 12 ELSE hr > 23 END) THEN
    RETURN NULL;
  END IF;
  ts := pg_catalog.make_timestamp(yr, mon, dy, hr, mi, sec);
  IF p_toks[9] <> '' THEN
    ts := ts + pg_catalog.round(pg_catalog.rpad(pg_catalog.substr(p_str, p_toks[9]::integer, p_toks[10]::integer),
                                                9, '0')::bigint / 1000.0)::bigint * interval '1 microsecond';
  END IF;
  RETURN ts;
END
$$;

-- Reads p_str with a compiled mask. Empty text is NULL, as in Oracle.
-- Result: ts (local date and time), tz_min (offset in minutes, when the text gave one), tz_name (region).
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_type t
                 WHERE t.typname = 'ora_dt_parts' AND t.typnamespace = '"SYS"'::regnamespace) THEN
    CREATE TYPE "SYS".ora_dt_parts AS (ts timestamp, tz_min integer, tz_name text);
  END IF;
END
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_dt_scan(p_str text, p_toks text[]) RETURNS "SYS".ora_dt_parts
LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  ts timestamp;
  tz_min integer;
  tz_name text;
  s text := p_str;
  sl integer := pg_catalog.length(p_str);
  si integer := 1;
  k integer;
  n integer := coalesce(pg_catalog.array_length(p_toks, 1), 0);
  tok text;
  d text;
  w integer;
  v integer;
  fx boolean := false;
  yr integer; mon integer; dy integer;
  hr integer := 0; mi integer := 0; sec integer := 0; usec bigint := 0;
  h12 boolean := false; pm boolean; doy integer; jul integer; sssss integer;
  tzh integer; tzm integer; tzneg boolean := false; yneg boolean := false;
  cur timestamp;
  leap boolean;
  last integer;
  months constant text[] := '{JANUARY,FEBRUARY,MARCH,APRIL,MAY,JUNE,JULY,AUGUST,SEPTEMBER,OCTOBER,NOVEMBER,DECEMBER}';
  mons constant text[] := '{JAN,FEB,MAR,APR,MAY,JUN,JUL,AUG,SEP,OCT,NOV,DEC}';
  days constant text[] := '{SUNDAY,MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY,SATURDAY}';
  dys constant text[] := '{SUN,MON,TUE,WED,THU,FRI,SAT}';
BEGIN
  IF sl = 0 THEN
    RETURN NULL;
  END IF;
  FOR k IN 11 .. n LOOP
    tok := p_toks[k];
    IF tok = 'FX' THEN
      fx := true;
      CONTINUE;
    END IF;
    IF si > sl THEN
      -- The text may stop early: missing fields take their defaults.
      IF fx AND tok NOT LIKE 'P:%' THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01840: input value not long enough for date format',
                              ERRCODE = '22007';
      END IF;
      CONTINUE;
    END IF;
    IF tok LIKE 'P:%' THEN
      IF fx THEN
        d := pg_catalog.substr(tok, 3);
        IF pg_catalog.substr(s, si, pg_catalog.length(d)) <> d THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01861: literal does not match format string', ERRCODE = '22007';
        END IF;
        si := si + pg_catalog.length(d);
      ELSE
        -- Punctuation matches any run of non-alphanumeric characters, or none; a sign in front of a
        -- zone or signed year stays for that element.
        d := substring(pg_catalog.substr(s, si) FROM '^[^[:alnum:]]+');
        IF d IS NOT NULL THEN
          IF pg_catalog.right(d, 1) IN ('+', '-') AND k < n AND (p_toks[k + 1] IN ('TZH', 'TZR', 'SYYYY')
              OR (p_toks[k + 1] LIKE 'FF_' AND ('TZH' = ANY (p_toks[k + 2:n]) OR 'TZR' = ANY (p_toks[k + 2:n])))) THEN
            d := pg_catalog.left(d, -1);
          END IF;
          si := si + pg_catalog.length(d);
        END IF;
      END IF;
      CONTINUE;
    END IF;
    IF tok LIKE 'L:%' THEN
      d := pg_catalog.substr(tok, 3);
      IF pg_catalog.upper(pg_catalog.substr(s, si, pg_catalog.length(d))) <> pg_catalog.upper(d) THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01861: literal does not match format string', ERRCODE = '22007';
      END IF;
      si := si + pg_catalog.length(d);
      CONTINUE;
    END IF;
    IF NOT fx THEN
      WHILE si <= sl AND pg_catalog.substr(s, si, 1) IN (' ', E'\t') LOOP
        si := si + 1;
      END LOOP;
      IF si > sl THEN
        CONTINUE;
      END IF;
    END IF;

    -- Name elements.
    IF tok IN ('MON', 'MONTH') OR (tok = 'MM' AND pg_catalog.substr(s, si, 1) ~ '[[:alpha:]]') THEN
      d := pg_catalog.upper(substring(pg_catalog.substr(s, si) FROM '^[[:alpha:]]+'));
      mon := coalesce(pg_catalog.array_position(months, d), pg_catalog.array_position(mons, d));
      IF mon IS NULL THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01843: not a valid month', ERRCODE = '22008';
      END IF;
      si := si + pg_catalog.length(d);
      CONTINUE;
    END IF;
    IF tok IN ('DY', 'DAY') THEN
      d := pg_catalog.upper(substring(pg_catalog.substr(s, si) FROM '^[[:alpha:]]+'));
      IF d IS NULL OR (pg_catalog.array_position(days, d) IS NULL AND pg_catalog.array_position(dys, d) IS NULL) THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01846: not a valid day of the week', ERRCODE = '22008';
      END IF;
      si := si + pg_catalog.length(d);
      CONTINUE;
    END IF;
    IF tok = 'AM' THEN
      d := pg_catalog.upper(pg_catalog.substr(s, si, 4));
      IF d IN ('A.M.', 'P.M.') THEN
        si := si + 4;
      ELSE
        d := pg_catalog.substr(d, 1, 2);
        IF d NOT IN ('AM', 'PM') THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01855: AM/A.M. or PM/P.M. required', ERRCODE = '22007';
        END IF;
        si := si + 2;
      END IF;
      pm := pg_catalog.substr(d, 1, 1) = 'P';
      CONTINUE;
    END IF;
    IF tok = 'X' THEN
      IF pg_catalog.substr(s, si, 1) <> '.' THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01861: literal does not match format string', ERRCODE = '22007';
      END IF;
      si := si + 1;
      CONTINUE;
    END IF;
    IF tok = 'TZR' THEN
      d := substring(pg_catalog.substr(s, si) FROM '^[-+]?[[:alnum:]_/:+-]+');
      IF d IS NULL THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01882: timezone region not found', ERRCODE = '22023';
      END IF;
      si := si + pg_catalog.length(d);
      IF d ~ '^[-+][0-9]{1,2}(:[0-9]{2})?$' THEN
        tzneg := pg_catalog.substr(d, 1, 1) = '-';
        tzh := pg_catalog.split_part(pg_catalog.substr(d, 2), ':', 1)::integer;
        tzm := coalesce(nullif(pg_catalog.split_part(d, ':', 2), '')::integer, 0);
      ELSE
        BEGIN
          PERFORM pg_catalog.timezone("SYS".ora_tz(d), pg_catalog.now());
        EXCEPTION WHEN OTHERS THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01882: timezone region not found', ERRCODE = '22023';
        END;
        tz_name := d;
      END IF;
      CONTINUE;
    END IF;
    IF tok = 'TZD' THEN
      d := substring(pg_catalog.substr(s, si) FROM '^[[:alpha:]]+');
      IF d IS NULL THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01857: not a valid time zone', ERRCODE = '22023';
      END IF;
      si := si + pg_catalog.length(d);
      CONTINUE;
    END IF;
    IF tok IN ('TZH', 'SYYYY', 'YYYY') AND pg_catalog.substr(s, si, 1) IN ('+', '-') THEN
      IF tok = 'TZH' THEN
        tzneg := pg_catalog.substr(s, si, 1) = '-';
      ELSE
        -- SYYYY, and YYYY as the loaders read the signed years the program writes: a minus sign
        -- gives a year before Christ
        yneg := pg_catalog.substr(s, si, 1) = '-';
      END IF;
      si := si + 1;
    END IF;

    -- Numeric elements.
    w := CASE tok
      WHEN 'YYYY' THEN 4 WHEN 'SYYYY' THEN 4 WHEN 'RRRR' THEN 4 WHEN 'YYY' THEN 3
      WHEN 'YY' THEN CASE WHEN fx THEN 2 ELSE 4 END
      WHEN 'RR' THEN CASE WHEN fx THEN 2 ELSE 4 END
      WHEN 'Y' THEN 1 WHEN 'MM' THEN 2 WHEN 'DD' THEN 2 WHEN 'DDD' THEN 3 WHEN 'D' THEN 1
      WHEN 'HH' THEN 2 WHEN 'HH24' THEN 2 WHEN 'MI' THEN 2 WHEN 'SS' THEN 2 WHEN 'SSSSS' THEN 5
      WHEN 'TZH' THEN 2 WHEN 'TZM' THEN 2 WHEN 'J' THEN 7
      ELSE CASE WHEN tok LIKE 'FF_' THEN pg_catalog.substr(tok, 3, 1)::integer END
    END;
    d := substring(pg_catalog.substr(s, si, w) FROM '^[0-9]+');
    -- A fraction stops at its digits: a text without one ('13:05:09 +02:00', '13:05:09 UTC')
    -- leaves the zone's sign, digits or region to the zone's own element.
    IF d IS NULL AND tok LIKE 'FF_' AND (pg_catalog.substr(s, si, 1) IN ('+', '-')
        OR (pg_catalog.substr(s, si, 1) ~ '[[:alpha:]]' AND 'TZR' = ANY (p_toks[k + 1:n])))
        AND ('TZH' = ANY (p_toks[k + 1:n]) OR 'TZR' = ANY (p_toks[k + 1:n])) THEN
      CONTINUE;
    END IF;
    IF d IS NULL THEN
      IF pg_catalog.substr(s, si, 1) ~ '[[:alpha:]]' THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01858: a non-numeric character was found where a numeric was expected',
                              ERRCODE = '22007';
      END IF;
      RAISE EXCEPTION USING MESSAGE = 'ORA-01861: literal does not match format string', ERRCODE = '22007';
    END IF;
    IF fx AND pg_catalog.length(d) < w AND tok NOT LIKE 'FF_' THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01862: the numeric value does not match the length of the format item',
                            ERRCODE = '22007';
    END IF;
    si := si + pg_catalog.length(d);
    IF tok LIKE 'FF_' THEN
      usec := pg_catalog.round(pg_catalog.rpad(d, 9, '0')::bigint / 1000.0)::bigint;
      CONTINUE;
    END IF;
    v := d::integer;
    CASE tok
      WHEN 'YYYY', 'RRRR', 'SYYYY' THEN
        IF tok = 'RRRR' AND pg_catalog.length(d) <= 2 THEN
          tok := 'RR';
        ELSE
          yr := CASE WHEN yneg THEN -v ELSE v END;
          IF yr = 0 THEN
            RAISE EXCEPTION USING MESSAGE = 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0',
                                  ERRCODE = '22008';
          END IF;
        END IF;
      WHEN 'YYY', 'YY', 'Y', 'RR' THEN
        NULL;
      WHEN 'MM' THEN
        IF v < 1 OR v > 12 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01843: not a valid month', ERRCODE = '22008';
        END IF;
        mon := v;
      WHEN 'DD' THEN
        IF v < 1 OR v > 31 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01847: day of month must be between 1 and last day of month',
                                ERRCODE = '22008';
        END IF;
        dy := v;
      WHEN 'DDD' THEN
        IF v < 1 OR v > 366 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01848: day of year must be between 1 and 365 (366 for leap year)',
                                ERRCODE = '22008';
        END IF;
        doy := v;
      WHEN 'D' THEN
        IF v < 1 OR v > 7 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01846: not a valid day of the week', ERRCODE = '22008';
        END IF;
      WHEN 'HH' THEN
        IF v < 1 OR v > 12 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01849: hour must be between 1 and 12', ERRCODE = '22008';
        END IF;
        hr := v;
        h12 := true;
      WHEN 'HH24' THEN
        IF v > 23 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01850: hour must be between 0 and 23', ERRCODE = '22008';
        END IF;
        hr := v;
      WHEN 'MI' THEN
        IF v > 59 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01851: minutes must be between 0 and 59', ERRCODE = '22008';
        END IF;
        mi := v;
      WHEN 'SS' THEN
        IF v > 59 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01852: seconds must be between 0 and 59', ERRCODE = '22008';
        END IF;
        sec := v;
      WHEN 'SSSSS' THEN
        IF v > 86399 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01853: seconds in day must be between 0 and 86399', ERRCODE = '22008';
        END IF;
        sssss := v;
      WHEN 'TZH' THEN
        IF v > 15 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01874: time zone hour must be between -15 and 15', ERRCODE = '22008';
        END IF;
        tzh := v;
      WHEN 'TZM' THEN
        IF v > 59 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01875: time zone minute must be between -59 and 59', ERRCODE = '22008';
        END IF;
        tzm := v;
      WHEN 'J' THEN
        IF v < 1 OR v > 5373484 THEN
          RAISE EXCEPTION USING MESSAGE = 'ORA-01854: julian date must be between 1 and 5373484', ERRCODE = '22008';
        END IF;
        jul := v;
    END CASE;
    IF tok IN ('YYY', 'YY', 'Y', 'RR') THEN
      IF cur IS NULL THEN
        cur := LOCALTIMESTAMP;
      END IF;
      last := pg_catalog.date_part('year', cur)::integer;
      IF pg_catalog.length(d) > 2 AND tok IN ('YY', 'RR') THEN
        yr := v;
      ELSIF tok = 'RR' THEN
        -- Two-digit RR years pick the century closest to the current year.
        yr := (last / 100) * 100 + v;
        IF v >= 50 AND last % 100 < 50 THEN
          yr := yr - 100;
        ELSIF v < 50 AND last % 100 >= 50 THEN
          yr := yr + 100;
        END IF;
      ELSE
        w := CASE tok WHEN 'YYY' THEN 1000 WHEN 'YY' THEN 100 ELSE 10 END;
        yr := (last / w) * w + v;
      END IF;
      IF yr = 0 THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0',
                              ERRCODE = '22008';
      END IF;
    END IF;
  END LOOP;

  IF si <= sl AND NOT fx THEN
    WHILE si <= sl AND pg_catalog.substr(s, si, 1) IN (' ', E'\t', E'\r', E'\n') LOOP
      si := si + 1;
    END LOOP;
  END IF;
  IF si <= sl THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01830: date format picture ends before converting entire input string',
                          ERRCODE = '22007';
  END IF;

  IF h12 AND pm IS NOT NULL THEN
    hr := hr % 12 + CASE WHEN pm THEN 12 ELSE 0 END;
  ELSIF pm IS NOT NULL THEN
    -- A meridian without an hour field still moves the default midnight hour.
    hr := hr % 12 + CASE WHEN pm THEN 12 ELSE 0 END;
  END IF;
  IF sssss IS NOT NULL THEN
    hr := sssss / 3600;
    mi := (sssss % 3600) / 60;
    sec := sssss % 60;
  END IF;

  IF jul IS NOT NULL THEN
    cur := pg_catalog.to_date(jul::text, 'J')::timestamp;
    yr := pg_catalog.date_part('year', cur)::integer;
    mon := pg_catalog.date_part('month', cur)::integer;
    dy := pg_catalog.date_part('day', cur)::integer;
  END IF;
  IF yr IS NULL OR (mon IS NULL AND doy IS NULL) THEN
    IF cur IS NULL THEN
      cur := LOCALTIMESTAMP;
    END IF;
    yr := coalesce(yr, pg_catalog.date_part('year', cur)::integer);
    IF doy IS NULL THEN
      mon := coalesce(mon, pg_catalog.date_part('month', cur)::integer);
    END IF;
  END IF;
  leap := (yr % 4 = 0 AND (yr % 100 <> 0 OR yr % 400 = 0));
  IF doy IS NOT NULL THEN
    IF doy > 365 AND NOT leap THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01848: day of year must be between 1 and 365 (366 for leap year)',
                            ERRCODE = '22008';
    END IF;
    ts := pg_catalog.make_timestamp(yr, 1, 1, hr, mi, sec) + (doy - 1) * interval '1 day';
  ELSE
    dy := coalesce(dy, 1);
    last := CASE WHEN mon = 2 THEN CASE WHEN leap THEN 29 ELSE 28 END
                 WHEN mon IN (4, 6, 9, 11) THEN 30 ELSE 31 END;
    IF dy > last THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01839: date not valid for month specified', ERRCODE = '22008';
    END IF;
    ts := pg_catalog.make_timestamp(yr, mon, dy, hr, mi, sec);
  END IF;
  IF usec <> 0 THEN
    ts := ts + usec * interval '1 microsecond';
  END IF;
  IF tzh IS NOT NULL OR tzm IS NOT NULL THEN
    tz_min := coalesce(tzh, 0) * 60 + coalesce(tzm, 0);
    IF tzneg THEN
      tz_min := -tz_min;
    END IF;
  END IF;
  RETURN ROW(ts, tz_min, tz_name)::"SYS".ora_dt_parts;
END
$$;

-- TIMESTAMP WITH TIME ZONE values as Oracle keeps them: the local date and time with the zone the
-- text gave (an offset or a region), so to_char prints the time as written and a cast to DATE or
-- TIMESTAMP keeps that wall time. Text form 'YYYY-MM-DD HH24:MI:SS.FF6 <zone>', zone '+HH:MM' or a
-- region name; it converts implicitly to timestamptz (the instant) for comparisons.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_type t
                 WHERE t.typname = 'timestamp_tz' AND t.typnamespace = '"SYS"'::regnamespace) THEN
    CREATE TYPE "SYS".timestamp_tz;
    CREATE FUNCTION "SYS".timestamp_tz_in(cstring) RETURNS "SYS".timestamp_tz
      LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE AS 'textin';
    CREATE FUNCTION "SYS".timestamp_tz_out("SYS".timestamp_tz) RETURNS cstring
      LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE AS 'textout';
    CREATE FUNCTION "SYS".timestamp_tz_recv(internal) RETURNS "SYS".timestamp_tz
      LANGUAGE internal STABLE STRICT PARALLEL SAFE AS 'textrecv';
    CREATE FUNCTION "SYS".timestamp_tz_send("SYS".timestamp_tz) RETURNS bytea
      LANGUAGE internal STABLE STRICT PARALLEL SAFE AS 'textsend';
    CREATE TYPE "SYS".timestamp_tz (
      INPUT = "SYS".timestamp_tz_in, OUTPUT = "SYS".timestamp_tz_out,
      RECEIVE = "SYS".timestamp_tz_recv, SEND = "SYS".timestamp_tz_send,
      INTERNALLENGTH = VARIABLE, ALIGNMENT = int4, STORAGE = extended, CATEGORY = 'D');
    CREATE CAST (text AS "SYS".timestamp_tz) WITHOUT FUNCTION;
    CREATE CAST ("SYS".timestamp_tz AS text) WITHOUT FUNCTION;
  END IF;
END
$$;

-- The server reads a name that is both a zone abbreviation and a tz database zone (CET, EET, MET,
-- WET) as the fixed offset of the abbreviation; Oracle reads it as the region, summer time and all.
-- Such names go to the server through the zone's file under posix/, which no abbreviation shadows.
DO $$
DECLARE
  names text;
BEGIN
  SELECT coalesce(pg_catalog.string_agg(pg_catalog.quote_literal(pg_catalog.upper(n.name)), ', '), 'NULL')
    INTO names
    FROM pg_catalog.pg_timezone_names n
   WHERE pg_catalog.upper(n.name) IN (SELECT pg_catalog.upper(a.abbrev) FROM pg_catalog.pg_timezone_abbrevs a)
     AND EXISTS (SELECT 1 FROM pg_catalog.pg_timezone_names p WHERE p.name = 'posix/' || n.name);
  EXECUTE pg_catalog.format($f$
    CREATE OR REPLACE FUNCTION "SYS".ora_tz(p_zone text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $b$
      SELECT CASE WHEN pg_catalog.upper(p_zone) IN (%s) THEN 'posix/' || pg_catalog.upper(p_zone)
                  ELSE p_zone END
    $b$ $f$, names);
END
$$;

-- A region's name for a wall time there; a time its clocks skip (the hour summer time begins)
-- is no time in that region, and Oracle refuses it.
CREATE OR REPLACE FUNCTION "SYS".ora_region_at(p_ts timestamp, p_zone text) RETURNS text
LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
BEGIN
  IF p_zone !~ '^[-+]' AND pg_catalog.timezone("SYS".ora_tz(p_zone), pg_catalog.timezone("SYS".ora_tz(p_zone), p_ts)) <> p_ts THEN
    RAISE EXCEPTION USING MESSAGE = pg_catalog.format(
      'ORA-01878: specified field not found in datetime or interval (%s is skipped in %s by its change to summer time)',
      pg_catalog.to_char(p_ts, 'YYYY-MM-DD HH24:MI:SS'), p_zone), ERRCODE = '22008';
  END IF;
  RETURN p_zone;
END
$$;

-- A scanned value with the zone the text gave, else the session's time zone.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_make(p_parts "SYS".ora_dt_parts)
RETURNS "SYS".timestamp_tz LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  -- A year before the year 1 keeps its era: the text form's wall time is read back by a cast.
  SELECT (pg_catalog.to_char(p_parts.ts, 'YYYY-MM-DD HH24:MI:SS.US')
    || CASE WHEN p_parts.ts < '0001-01-01'::timestamp THEN ' BC' ELSE '' END || ' ' || CASE
    WHEN p_parts.tz_name IS NOT NULL THEN "SYS".ora_region_at(p_parts.ts, p_parts.tz_name)
    WHEN p_parts.tz_min IS NOT NULL THEN
      CASE WHEN p_parts.tz_min < 0 THEN '-' ELSE '+' END
      || pg_catalog.lpad((abs(p_parts.tz_min) / 60)::text, 2, '0') || ':'
      || pg_catalog.lpad((abs(p_parts.tz_min) % 60)::text, 2, '0')
    ELSE "SYS".ora_region_at(p_parts.ts, pg_catalog.current_setting('TimeZone'))
  END)::"SYS".timestamp_tz
  WHERE p_parts.ts IS NOT NULL
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_tstz_wall(p_value "SYS".timestamp_tz) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT substring(p_value::text FROM '^(.*) [^ ]+$')::timestamp
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_tstz_zone(p_value "SYS".timestamp_tz) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT substring(p_value::text FROM ' ([^ ]+)$')
$$;

-- Offset east of UTC in minutes at the value's own time.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_offset(p_value "SYS".timestamp_tz) RETURNS integer
LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  zone text := "SYS".ora_tstz_zone(p_value);
  wall timestamp := "SYS".ora_tstz_wall(p_value);
BEGIN
  IF zone ~ '^[-+][0-9]{2}:[0-9]{2}$' THEN
    RETURN (pg_catalog.substr(zone, 2, 2)::integer * 60 + pg_catalog.substr(zone, 5, 2)::integer)
           * CASE WHEN pg_catalog.substr(zone, 1, 1) = '-' THEN -1 ELSE 1 END;
  END IF;
  RETURN (pg_catalog.date_part('epoch', wall - pg_catalog.timezone('UTC', pg_catalog.timezone("SYS".ora_tz(zone), wall))) / 60)::integer;
END
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_tstz_instant(p_value "SYS".timestamp_tz) RETURNS timestamptz
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT pg_catalog.timezone('UTC', "SYS".ora_tstz_wall(p_value)
                                    - "SYS".ora_tstz_offset(p_value) * interval '1 minute')
$$;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast
                 WHERE castsource = '"SYS".timestamp_tz'::regtype AND casttarget = 'timestamptz'::regtype) THEN
    CREATE CAST ("SYS".timestamp_tz AS timestamptz) WITH FUNCTION "SYS".ora_tstz_instant("SYS".timestamp_tz)
      AS IMPLICIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast
                 WHERE castsource = '"SYS".timestamp_tz'::regtype AND casttarget = 'timestamp'::regtype) THEN
    CREATE CAST ("SYS".timestamp_tz AS timestamp) WITH FUNCTION "SYS".ora_tstz_wall("SYS".timestamp_tz)
      AS ASSIGNMENT;
  END IF;
END
$$;

-- A TIMESTAMP WITH TIME ZONE column is of this type, so that it keeps each value's own zone as
-- Oracle does (the server's own type keeps the instant alone). The precision is read as the
-- server's timestamp precision, and a value stored into a column passes the fit below: the type's
-- input takes any text, and COPY, which skips the fit, must not load such a column.
CREATE OR REPLACE FUNCTION "SYS".timestamp_tz_typmod_in(cstring[]) RETURNS integer
  LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE AS 'timestamptztypmodin';
CREATE OR REPLACE FUNCTION "SYS".timestamp_tz_typmod_out(integer) RETURNS cstring
  LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE AS 'timestamptypmodout';
ALTER TYPE "SYS".timestamp_tz SET (TYPMOD_IN = "SYS".timestamp_tz_typmod_in,
                                   TYPMOD_OUT = "SYS".timestamp_tz_typmod_out);

-- A value checked and written in the type's own form with its fraction rounded to the precision:
-- 'YYYY-MM-DD HH24:MI:SS[.f] <zone>' with an offset ('+hh:mi') or a region, the server's form
-- ('... 12:00:00+05:30', '+05', 'Z'), or a time alone, taken in the session's time zone.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_fit(p_value "SYS".timestamp_tz, p_typmod integer,
                                                  p_explicit boolean)
RETURNS "SYS".timestamp_tz LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  v text := pg_catalog.btrim(p_value::text);
  m text[];
  wall timestamp;
  zone "SYS".ora_dt_parts := ROW(NULL, NULL, NULL)::"SYS".ora_dt_parts;
BEGIN
  m := pg_catalog.regexp_match(v, '^(.*[0-9](?: BC)?) +([[:alpha:]][[:alnum:]_/+-]*)$');
  IF m IS NOT NULL AND pg_catalog.upper(m[2]) NOT IN ('BC', 'AD') THEN
    zone := "SYS".ora_zone(m[2]);
  ELSE
    m := pg_catalog.regexp_match(v, '^(.*[0-9]:[0-9]{2}(?::[0-9]{2}(?:\.[0-9]*)?)?(?: BC)?) ?([-+][0-9]{1,2})(?::?([0-9]{2}))?$');
    IF m IS NOT NULL THEN
      zone := "SYS".ora_zone(m[2] || ':' || COALESCE(m[3], '00'));
    ELSE
      m := pg_catalog.regexp_match(v, '^(.*[0-9](?: BC)?) ?(Z?)$');
      IF m IS NOT NULL AND m[2] = 'Z' THEN
        zone := ROW(NULL, 0, NULL)::"SYS".ora_dt_parts;
      END IF;
    END IF;
  END IF;
  IF m IS NULL OR m[1] !~ '^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([ T][0-9]{1,2}:[0-9]{2}(:[0-9]{2}(\.[0-9]*)?)?)?( BC)?$' THEN
    RAISE EXCEPTION USING MESSAGE = pg_catalog.format(
      'ORA-01861: literal does not match format string (%s is no TIMESTAMP WITH TIME ZONE)', v),
      ERRCODE = '22007';
  END IF;
  BEGIN
    wall := m[1]::timestamp;
  EXCEPTION WHEN others THEN
    RAISE EXCEPTION USING MESSAGE = pg_catalog.format('ORA-01847: %s (%s)', SQLERRM, v), ERRCODE = '22008';
  END;
  IF p_typmod >= 0 THEN
    wall := pg_catalog."timestamp"(wall, LEAST(p_typmod, 6));
  END IF;
  RETURN "SYS".ora_tstz_make(ROW(wall, zone.tz_min, zone.tz_name)::"SYS".ora_dt_parts);
END
$$;

-- A TIMESTAMP or DATE stored into such a column is its wall time in the session's time zone, an
-- instant (the server's zoned type, SYSTIMESTAMP) is shown in that zone.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_of(p_value timestamp) RETURNS "SYS".timestamp_tz
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_make(ROW(p_value, NULL, NULL)::"SYS".ora_dt_parts)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_tstz_of(p_value timestamptz) RETURNS "SYS".timestamp_tz
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_make(ROW(pg_catalog.timezone("SYS".ora_tz(pg_catalog.current_setting('TimeZone')), p_value),
                                 NULL, NULL)::"SYS".ora_dt_parts)
$$;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast
                 WHERE castsource = '"SYS".timestamp_tz'::regtype AND casttarget = '"SYS".timestamp_tz'::regtype) THEN
    CREATE CAST ("SYS".timestamp_tz AS "SYS".timestamp_tz)
      WITH FUNCTION "SYS".ora_tstz_fit("SYS".timestamp_tz, integer, boolean) AS IMPLICIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast
                 WHERE castsource = 'timestamp'::regtype AND casttarget = '"SYS".timestamp_tz'::regtype) THEN
    CREATE CAST (timestamp AS "SYS".timestamp_tz) WITH FUNCTION "SYS".ora_tstz_of(timestamp)
      AS ASSIGNMENT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast
                 WHERE castsource = 'timestamptz'::regtype AND casttarget = '"SYS".timestamp_tz'::regtype) THEN
    CREATE CAST (timestamptz AS "SYS".timestamp_tz) WITH FUNCTION "SYS".ora_tstz_of(timestamptz)
      AS ASSIGNMENT;
  END IF;
END
$$;

-- A TIMESTAMP WITH TIME ZONE plus or minus an interval is one in the same zone, as Oracle keeps it:
-- the sum is reckoned on the instant and shown in the value's own zone, so a TIMESTAMP or DATE
-- column takes its wall time. Through the implicit cast to timestamptz the sum would lose the zone
-- and a column without one would take the session's wall time.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_plus(p_value "SYS".timestamp_tz, p_step interval)
RETURNS "SYS".timestamp_tz LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  zone text := "SYS".ora_tstz_zone(p_value);
  utc timestamp := "SYS".ora_tstz_wall(p_value)
                   - "SYS".ora_tstz_offset(p_value) * interval '1 minute' + p_step;
  wall timestamp;
BEGIN
  IF zone ~ '^[-+][0-9]{2}:[0-9]{2}$' THEN
    wall := utc + "SYS".ora_tstz_offset(p_value) * interval '1 minute';
  ELSE
    wall := pg_catalog.timezone("SYS".ora_tz(zone), pg_catalog.timezone('UTC', utc));
  END IF;
  RETURN "SYS".ora_tstz_make(ROW(wall, NULL, zone)::"SYS".ora_dt_parts);
END
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_tstz_plus(p_step interval, p_value "SYS".timestamp_tz)
RETURNS "SYS".timestamp_tz LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_plus(p_value, p_step)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_tstz_minus(p_value "SYS".timestamp_tz, p_step interval)
RETURNS "SYS".timestamp_tz LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_plus(p_value, -p_step)
$$;

-- A zone as AT TIME ZONE and FROM_TZ take it: '[+|-]hh:mi' (east of UTC when positive, as Oracle
-- reads it; the server's own text zones count the other way) or a region name.
CREATE OR REPLACE FUNCTION "SYS".ora_zone(p_zone text) RETURNS "SYS".ora_dt_parts
LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  z text := pg_catalog.btrim(p_zone);
  h integer;
  m integer;
BEGIN
  IF z ~ '^[-+]?[0-9]{1,2}:[0-9]{1,2}$' THEN
    h := pg_catalog.split_part(pg_catalog.ltrim(z, '+-'), ':', 1)::integer;
    m := pg_catalog.split_part(z, ':', 2)::integer;
    IF h > 15 THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01874: time zone hour must be between -15 and 15', ERRCODE = '22008';
    END IF;
    IF m > 59 THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01875: time zone minute must be between -59 and 59', ERRCODE = '22008';
    END IF;
    RETURN ROW(NULL, (h * 60 + m) * CASE WHEN pg_catalog.left(z, 1) = '-' THEN -1 ELSE 1 END,
               NULL)::"SYS".ora_dt_parts;
  END IF;
  IF z !~ '^[[:alpha:]][[:alnum:]_/+-]*$' THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01882: timezone region not found', ERRCODE = '22023';
  END IF;
  BEGIN
    PERFORM pg_catalog.timezone("SYS".ora_tz(z), pg_catalog.now());
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01882: timezone region not found', ERRCODE = '22023';
  END;
  RETURN ROW(NULL, NULL, z)::"SYS".ora_dt_parts;
END
$$;

-- value AT TIME ZONE zone (the layer writes the operator as this call): the same instant shown in
-- the zone named. A value without a zone (TIMESTAMP, DATE) is taken in the session's time zone.
CREATE OR REPLACE FUNCTION "SYS".ora_at_time_zone(p_value timestamptz, p_zone text)
RETURNS "SYS".timestamp_tz LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  z "SYS".ora_dt_parts := "SYS".ora_zone(p_zone);
BEGIN
  IF z.tz_min IS NOT NULL THEN
    RETURN "SYS".ora_tstz_make(ROW(pg_catalog.timezone('UTC', p_value) + z.tz_min * interval '1 minute',
                                   z.tz_min, NULL)::"SYS".ora_dt_parts);
  END IF;
  RETURN "SYS".ora_tstz_make(ROW(pg_catalog.timezone("SYS".ora_tz(z.tz_name), p_value), NULL, z.tz_name)::"SYS".ora_dt_parts);
END
$$;

-- FROM_TZ(timestamp, zone): the written time in the zone named.
CREATE OR REPLACE FUNCTION "SYS".from_tz(p_value timestamp, p_zone text)
RETURNS "SYS".timestamp_tz LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  z "SYS".ora_dt_parts := "SYS".ora_zone(p_zone);
BEGIN
  RETURN "SYS".ora_tstz_make(ROW(p_value, z.tz_min, z.tz_name)::"SYS".ora_dt_parts);
END
$$;

-- A TIMESTAMP WITH TIME ZONE and a number of days: Oracle takes the value as a DATE first (its own
-- wall time), as it does a TIMESTAMP's; through the implicit cast to the instant the server found
-- no operator.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_plus_days(p_value "SYS".timestamp_tz, p_days numeric)
RETURNS timestamp LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.add_days_to_timestamp(CAST("SYS".ora_tstz_wall(p_value) AS oracle.date), p_days)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_tstz_plus_days(p_days numeric, p_value "SYS".timestamp_tz)
RETURNS timestamp LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_plus_days(p_value, p_days)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_tstz_minus_days(p_value "SYS".timestamp_tz, p_days numeric)
RETURNS timestamp LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_plus_days(p_value, -p_days)
$$;

-- The same for a TIMESTAMP WITH TIME ZONE column, which the server holds as an instant: its wall
-- time is the one shown in the session's time zone.
CREATE OR REPLACE FUNCTION "SYS".ora_instant_plus_days(p_value timestamptz, p_days numeric)
RETURNS timestamp LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.add_days_to_timestamp(CAST(CAST(p_value AS timestamp) AS oracle.date), p_days)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_instant_plus_days(p_days numeric, p_value timestamptz)
RETURNS timestamp LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_instant_plus_days(p_value, p_days)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_instant_minus_days(p_value timestamptz, p_days numeric)
RETURNS timestamp LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_instant_plus_days(p_value, -p_days)
$$;

-- Ordering by the instant, as Oracle compares such values, so that GREATEST, LEAST, ORDER BY and
-- DISTINCT take them and give the value with its own zone. The operators have names of their own:
-- under the usual names a text literal beside such a value would be read as one, zone and all,
-- where it is now read as an instant.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_cmp(p_left "SYS".timestamp_tz, p_right "SYS".timestamp_tz)
RETURNS integer LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT pg_catalog.timestamptz_cmp("SYS".ora_tstz_instant(p_left), "SYS".ora_tstz_instant(p_right))
$$;

DO $$
DECLARE
  p record;
BEGIN
  -- A zoned value and an interval, or a number of days.
  FOR p IN SELECT * FROM (VALUES ('+', '"SYS".timestamp_tz', 'interval', 'ora_tstz_plus'),
      ('+', 'interval', '"SYS".timestamp_tz', 'ora_tstz_plus'),
      ('-', '"SYS".timestamp_tz', 'interval', 'ora_tstz_minus'),
      ('+', '"SYS".timestamp_tz', 'numeric', 'ora_tstz_plus_days'),
      ('+', 'numeric', '"SYS".timestamp_tz', 'ora_tstz_plus_days'),
      ('-', '"SYS".timestamp_tz', 'numeric', 'ora_tstz_minus_days'),
      ('+', 'timestamptz', 'numeric', 'ora_instant_plus_days'),
      ('+', 'numeric', 'timestamptz', 'ora_instant_plus_days'),
      ('-', 'timestamptz', 'numeric', 'ora_instant_minus_days')) AS v(op, a, b, f)
  LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_operator
                   WHERE oprname = p.op AND oprnamespace = '"SYS"'::regnamespace
                     AND oprleft = p.a::regtype AND oprright = p.b::regtype) THEN
      EXECUTE pg_catalog.format('CREATE OPERATOR "SYS".%s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = "SYS".%I)',
                                p.op, p.a, p.b, p.f);
    END IF;
  END LOOP;
  FOR p IN SELECT * FROM (VALUES ('#<', '< 0', 'ora_tstz_lt'), ('#<=', '<= 0', 'ora_tstz_le'),
      ('#=', '= 0', 'ora_tstz_eq'), ('#>=', '>= 0', 'ora_tstz_ge'), ('#>', '> 0', 'ora_tstz_gt'))
      AS v(op, test, f)
  LOOP
    EXECUTE pg_catalog.format(
      'CREATE OR REPLACE FUNCTION "SYS".%I(p_left "SYS".timestamp_tz, p_right "SYS".timestamp_tz) '
      'RETURNS boolean LANGUAGE sql STABLE STRICT PARALLEL SAFE AS '
      '$f$ SELECT "SYS".ora_tstz_cmp(p_left, p_right) %s $f$',
      p.f, p.test);
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_operator
                   WHERE oprname = p.op AND oprnamespace = '"SYS"'::regnamespace
                     AND oprleft = '"SYS".timestamp_tz'::regtype) THEN
      EXECUTE pg_catalog.format('CREATE OPERATOR "SYS".%s (LEFTARG = "SYS".timestamp_tz, '
                                'RIGHTARG = "SYS".timestamp_tz, FUNCTION = "SYS".%I)',
                                p.op, p.f);
    END IF;
  END LOOP;
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_opclass
                 WHERE opcname = 'ora_tstz_ops' AND opcnamespace = '"SYS"'::regnamespace) THEN
    CREATE OPERATOR CLASS "SYS".ora_tstz_ops DEFAULT FOR TYPE "SYS".timestamp_tz USING btree AS
      OPERATOR 1 "SYS".#<, OPERATOR 2 "SYS".#<=, OPERATOR 3 "SYS".#=, OPERATOR 4 "SYS".#>=,
      OPERATOR 5 "SYS".#>, FUNCTION 1 "SYS".ora_tstz_cmp("SYS".timestamp_tz, "SYS".timestamp_tz);
  END IF;
END
$$;

-- GREATEST(a, ...) and LEAST(a, ...), which the SQL layer writes as these of one array: NULL when
-- any argument is NULL, as Oracle gives (the server's own skip it); else the value that sorts
-- last or first by its type's own ordering, so a zoned value keeps its zone.
CREATE OR REPLACE FUNCTION "SYS".ora_greatest(VARIADIC p_values anyarray) RETURNS anyelement
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN pg_catalog.array_position(p_values, NULL) IS NULL
              THEN (SELECT v FROM pg_catalog.unnest(p_values) AS v ORDER BY v DESC LIMIT 1) END
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_least(VARIADIC p_values anyarray) RETURNS anyelement
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN pg_catalog.array_position(p_values, NULL) IS NULL
              THEN (SELECT v FROM pg_catalog.unnest(p_values) AS v ORDER BY v LIMIT 1) END
$$;

-- ora_like(value, model): the value as GREATEST and LEAST take a later argument beside the first
-- (model, never evaluated), converted to the first one's type as Oracle converts it: a zoned
-- value beside a DATE or TIMESTAMP is its written time, a DATE or TIMESTAMP beside a zoned value
-- one in the session's zone; values of other types take the type both share (numbers the widest).
CREATE OR REPLACE FUNCTION "SYS".ora_like(p_value anycompatible, p_model anycompatible)
RETURNS anycompatible LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT p_value $$;
CREATE OR REPLACE FUNCTION "SYS".ora_like(p_value "SYS".timestamp_tz, p_model timestamp)
RETURNS timestamp LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT "SYS".ora_tstz_wall(p_value) $$;
CREATE OR REPLACE FUNCTION "SYS".ora_like(p_value timestamptz, p_model timestamp)
RETURNS timestamp LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT p_value::timestamp $$;
CREATE OR REPLACE FUNCTION "SYS".ora_like(p_value timestamp, p_model "SYS".timestamp_tz)
RETURNS "SYS".timestamp_tz LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".from_tz(p_value, pg_catalog.current_setting('TimeZone'))
$$;
CREATE OR REPLACE FUNCTION "SYS".ora_like(p_value timestamptz, p_model "SYS".timestamp_tz)
RETURNS "SYS".timestamp_tz LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_at_time_zone(p_value, pg_catalog.current_setting('TimeZone'))
$$;

-- The functions that take a date, given a zoned value: without forms of their own the value
-- would reach them as its instant (timestamptz), shown in the session's zone. Those that give a
-- DATE (TRUNC, ROUND, ADD_MONTHS, LAST_DAY, NEXT_DAY, MONTHS_BETWEEN) work on the value's own
-- wall time, as Oracle does; those that give one of their arguments (NVL, DECODE, MAX, MIN) give
-- it with its zone.
CREATE OR REPLACE FUNCTION "SYS".trunc(p_value "SYS".timestamp_tz) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$ SELECT oracle.trunc("SYS".ora_tstz_wall(p_value)) $$;
CREATE OR REPLACE FUNCTION "SYS".trunc(p_value "SYS".timestamp_tz, p_fmt text) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.trunc("SYS".ora_tstz_wall(p_value), p_fmt)
$$;
CREATE OR REPLACE FUNCTION "SYS".round(p_value "SYS".timestamp_tz) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$ SELECT oracle.round("SYS".ora_tstz_wall(p_value)) $$;
CREATE OR REPLACE FUNCTION "SYS".round(p_value "SYS".timestamp_tz, p_fmt text) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.round("SYS".ora_tstz_wall(p_value), p_fmt)
$$;
CREATE OR REPLACE FUNCTION "SYS".add_months(p_value "SYS".timestamp_tz, p_months integer)
RETURNS timestamp LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.add_months("SYS".ora_tstz_wall(p_value)::oracle.date, p_months)
$$;
CREATE OR REPLACE FUNCTION "SYS".last_day(p_value "SYS".timestamp_tz) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.last_day("SYS".ora_tstz_wall(p_value)::oracle.date)
$$;
CREATE OR REPLACE FUNCTION "SYS".next_day(p_value "SYS".timestamp_tz, p_day text) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.next_day("SYS".ora_tstz_wall(p_value)::oracle.date, p_day)
$$;
CREATE OR REPLACE FUNCTION "SYS".next_day(p_value "SYS".timestamp_tz, p_day integer)
RETURNS timestamp LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.next_day("SYS".ora_tstz_wall(p_value)::oracle.date, p_day)
$$;
DO $$
DECLARE
  p record;
BEGIN
  -- MONTHS_BETWEEN of a zoned value beside another or beside a DATE or TIMESTAMP.
  FOR p IN SELECT * FROM (VALUES
      ('"SYS".timestamp_tz', '"SYS".timestamp_tz', '"SYS".ora_tstz_wall(p_left)', '"SYS".ora_tstz_wall(p_right)'),
      ('"SYS".timestamp_tz', 'timestamp', '"SYS".ora_tstz_wall(p_left)', 'p_right'),
      ('timestamp', '"SYS".timestamp_tz', 'p_left', '"SYS".ora_tstz_wall(p_right)')) AS v(a, b, l, r)
  LOOP
    EXECUTE pg_catalog.format(
      'CREATE OR REPLACE FUNCTION "SYS".months_between(p_left %s, p_right %s) RETURNS numeric '
      'LANGUAGE sql STABLE STRICT PARALLEL SAFE AS '
      '$f$ SELECT oracle.months_between(%s::oracle.date, %s::oracle.date) $f$', p.a, p.b, p.l, p.r);
  END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION "SYS".nvl(p_value "SYS".timestamp_tz, p_other "SYS".timestamp_tz)
RETURNS "SYS".timestamp_tz LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT coalesce(p_value, p_other)
$$;

-- DECODE(expr, search, result, ... [, default]) whose results are zoned values: up to the forms
-- the server's own DECODE has (three pairs and a default).
DO $$
DECLARE
  pairs integer;
  fallback boolean;
  args text;
  body text;
BEGIN
  FOR pairs IN 1..3 LOOP
    FOREACH fallback IN ARRAY ARRAY[false, true] LOOP
      args := 'p_expr anyelement';
      body := 'SELECT CASE';
      FOR k IN 1..pairs LOOP
        args := args || pg_catalog.format(', p_search%1$s anyelement, p_result%1$s "SYS".timestamp_tz', k);
        body := body || pg_catalog.format(
          ' WHEN p_expr = p_search%1$s OR (p_expr IS NULL AND p_search%1$s IS NULL) THEN p_result%1$s', k);
      END LOOP;
      IF fallback THEN
        args := args || ', p_default "SYS".timestamp_tz';
        body := body || ' ELSE p_default';
      END IF;
      EXECUTE pg_catalog.format(
        'CREATE OR REPLACE FUNCTION "SYS".decode(%s) RETURNS "SYS".timestamp_tz '
        'LANGUAGE sql STABLE PARALLEL SAFE AS $f$ %s END $f$', args, body);
    END LOOP;
  END LOOP;
END
$$;

-- MAX and MIN of zoned values compare their instants and give the value with its zone.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_larger(p_left "SYS".timestamp_tz, p_right "SYS".timestamp_tz)
RETURNS "SYS".timestamp_tz LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT CASE WHEN "SYS".ora_tstz_cmp(p_right, p_left) > 0 THEN p_right ELSE p_left END
$$;
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_smaller(p_left "SYS".timestamp_tz, p_right "SYS".timestamp_tz)
RETURNS "SYS".timestamp_tz LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT CASE WHEN "SYS".ora_tstz_cmp(p_right, p_left) < 0 THEN p_right ELSE p_left END
$$;
CREATE OR REPLACE AGGREGATE "SYS".max("SYS".timestamp_tz) (
  SFUNC = "SYS".ora_tstz_larger, STYPE = "SYS".timestamp_tz, COMBINEFUNC = "SYS".ora_tstz_larger,
  SORTOP = OPERATOR("SYS".#>), PARALLEL = SAFE);
CREATE OR REPLACE AGGREGATE "SYS".min("SYS".timestamp_tz) (
  SFUNC = "SYS".ora_tstz_smaller, STYPE = "SYS".timestamp_tz, COMBINEFUNC = "SYS".ora_tstz_smaller,
  SORTOP = OPERATOR("SYS".#<), PARALLEL = SAFE);

-- TO_CHAR of an interval writes it as Oracle does: '+DD HH:MI:SS.FFFFFF' for days and time (the
-- DAY(2) TO SECOND(6) the catalogue reports; more day digits when it has them), '+YY-MM' for one of
-- years and months alone.
CREATE OR REPLACE FUNCTION "SYS".to_char(p_value interval) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  months integer := pg_catalog.date_part('year', p_value)::integer * 12
                    + pg_catalog.date_part('month', p_value)::integer;
  micros numeric := (pg_catalog.date_part('day', p_value)::numeric * 86400
                     + pg_catalog.date_part('epoch', p_value - pg_catalog.date_trunc('day', p_value))::numeric)
                    * 1000000;
  sign text;
  days text;
BEGIN
  IF micros = 0 AND months <> 0 THEN
    sign := CASE WHEN months < 0 THEN '-' ELSE '+' END;
    months := abs(months);
    days := (months / 12)::text;
    RETURN sign || pg_catalog.lpad(days, greatest(2, length(days)), '0') || '-'
           || pg_catalog.lpad((months % 12)::text, 2, '0');
  END IF;
  -- Days and time alone; the months of a mixed value count 30 days each, as the server counts them.
  micros := pg_catalog.round(micros + months::numeric * 30 * 86400 * 1000000);
  sign := CASE WHEN micros < 0 THEN '-' ELSE '+' END;
  micros := abs(micros);
  days := pg_catalog.div(micros, 86400000000)::text;
  RETURN sign || pg_catalog.lpad(days, greatest(2, length(days)), '0') || ' '
         || pg_catalog.lpad(pg_catalog.div(micros % 86400000000, 3600000000)::text, 2, '0') || ':'
         || pg_catalog.lpad(pg_catalog.div(micros % 3600000000, 60000000)::text, 2, '0') || ':'
         || pg_catalog.lpad(pg_catalog.div(micros % 60000000, 1000000)::text, 2, '0') || '.'
         || pg_catalog.lpad((micros % 1000000)::text, 6, '0');
END
$$;

-- An interval as Oracle reads its literal INTERVAL 'text' lead[(p)] [TO trail[(f)]] (the layer
-- writes the literal as this call): the sign stands for the whole value ('-1 02:00:00' is minus a
-- day and two hours; the server's own reading would make it minus a day plus two hours), the
-- leading field takes at most p digits, the others their clock's range, and the fraction is
-- rounded to f digits.
CREATE OR REPLACE FUNCTION "SYS".ora_interval(p_text text, p_lead text, p_lead_prec integer,
                                              p_trail text, p_frac integer)
RETURNS interval LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  fields constant text[] := ARRAY['YEAR', 'MONTH', 'DAY', 'HOUR', 'MINUTE', 'SECOND'];
  seps constant text[] := ARRAY['', '-', '', ' +', ':', ':'];
  lead integer := pg_catalog.array_position(fields, pg_catalog.upper(p_lead));
  trail integer := pg_catalog.array_position(fields, pg_catalog.upper(coalesce(p_trail, p_lead)));
  t text := pg_catalog.btrim(p_text);
  negative boolean := false;
  pattern text := '^';
  parts text[];
  part numeric;
  value numeric := 0;
  frac text;
BEGIN
  IF p_text IS NULL THEN
    RETURN NULL;
  END IF;
  IF coalesce(p_lead_prec, 2) NOT BETWEEN 0 AND 9 OR coalesce(p_frac, 6) NOT BETWEEN 0 AND 9 THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-30088: datetime/interval precision is out of range', ERRCODE = '22023';
  END IF;
  IF lead IS NULL OR trail IS NULL OR trail < lead OR (lead <= 2) <> (trail <= 2) THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-00907: missing right parenthesis', ERRCODE = '42601';
  END IF;
  IF pg_catalog.left(t, 1) IN ('-', '+') THEN
    negative := pg_catalog.left(t, 1) = '-';
    t := pg_catalog.substr(t, 2);
  END IF;
  FOR k IN lead..trail LOOP
    IF k > lead THEN
      pattern := pattern || seps[k];
    END IF;
    pattern := pattern || '([0-9]+)';
  END LOOP;
  IF trail = 6 THEN
    pattern := pattern || '(?:\.([0-9]*))?';
  END IF;
  parts := pg_catalog.regexp_match(t, pattern || '$');
  IF parts IS NULL THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01867: the interval is invalid', ERRCODE = '22007';
  END IF;
  IF pg_catalog.length(pg_catalog.ltrim(parts[1], '0')) > coalesce(p_lead_prec, 2) THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01873: the leading precision of the interval is too small',
      ERRCODE = '22008';
  END IF;
  FOR k IN lead..trail LOOP
    part := parts[k - lead + 1]::numeric;
    IF k > lead THEN
      IF k = 2 AND part > 11 THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01843: not a valid month', ERRCODE = '22008';
      ELSIF k = 4 AND part > 23 THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01850: hour must be between 0 and 23', ERRCODE = '22008';
      ELSIF k = 5 AND part > 59 THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01851: minute must be between 0 and 59', ERRCODE = '22008';
      ELSIF k = 6 AND part > 59 THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01852: seconds must be between 0 and 59', ERRCODE = '22008';
      END IF;
    END IF;
    -- Months for a year and a month, else seconds.
    value := value + part * CASE k WHEN 1 THEN 12 WHEN 2 THEN 1 WHEN 3 THEN 86400 WHEN 4 THEN 3600
                                   WHEN 5 THEN 60 ELSE 1 END;
  END LOOP;
  IF trail <= 2 THEN
    RETURN pg_catalog.make_interval(months => (CASE WHEN negative THEN -value ELSE value END)::integer);
  END IF;
  frac := parts[trail - lead + 2];
  IF trail = 6 AND frac IS NOT NULL AND frac <> '' THEN
    value := value + pg_catalog.round(('0.' || frac)::numeric, coalesce(p_frac, 6));
  END IF;
  -- Whole days apart from the time, as Oracle keeps them.
  part := pg_catalog.div(value, 86400);
  value := value - part * 86400;
  IF negative THEN
    RETURN -pg_catalog.make_interval(days => part::integer, secs => value::double precision);
  END IF;
  RETURN pg_catalog.make_interval(days => part::integer, secs => value::double precision);
END
$$;

-- TO_DSINTERVAL and TO_YMINTERVAL: Oracle's text of a day-to-second or year-to-month interval
-- ('[+|-]d hh:mi:ss[.f]', '[+|-]y-m'), or the ISO form ('[-]PnDTnHnMn.nS', '[-]PnYnM'). The layer
-- writes the value of an INTERVAL column through these, so that a text reads as Oracle reads it.
CREATE OR REPLACE FUNCTION "SYS".ora_iso_interval(p_text text, p_months boolean) RETURNS interval
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  parts text[] := pg_catalog.regexp_match(pg_catalog.btrim(p_text),
    '^(-?)P(?:([0-9]+)Y)?(?:([0-9]+)M)?(?:([0-9]+)D)?(?:T(?:([0-9]+)H)?(?:([0-9]+)M)?(?:([0-9]+(?:\.[0-9]*)?)S)?)?$');
  result interval;
BEGIN
  IF parts IS NULL OR pg_catalog.btrim(p_text) ~ '^-?P(T)?$' OR pg_catalog.right(pg_catalog.btrim(p_text), 1) = 'T' THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01867: the interval is invalid', ERRCODE = '22007';
  END IF;
  IF p_months THEN
    -- Days and time are not part of a year-to-month value.
    result := pg_catalog.make_interval(years => coalesce(parts[2], '0')::integer,
                                       months => coalesce(parts[3], '0')::integer);
  ELSE
    IF parts[2] IS NOT NULL OR parts[3] IS NOT NULL THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01867: the interval is invalid', ERRCODE = '22007';
    END IF;
    result := pg_catalog.make_interval(days => coalesce(parts[4], '0')::integer,
                                       hours => coalesce(parts[5], '0')::integer,
                                       mins => coalesce(parts[6], '0')::integer,
                                       secs => pg_catalog.round(coalesce(parts[7], '0')::numeric, 6)::double precision);
  END IF;
  RETURN CASE WHEN parts[1] = '-' THEN -result ELSE result END;
END
$$;

CREATE OR REPLACE FUNCTION "SYS".to_dsinterval(p_text text) RETURNS interval
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT CASE WHEN pg_catalog.btrim(p_text) ~ '^-?P' THEN "SYS".ora_iso_interval(p_text, false)
              ELSE "SYS".ora_interval(p_text, 'DAY', 9, 'SECOND', 9) END
$$;

CREATE OR REPLACE FUNCTION "SYS".to_yminterval(p_text text) RETURNS interval
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT CASE WHEN pg_catalog.btrim(p_text) ~ '^-?P' THEN "SYS".ora_iso_interval(p_text, true)
              ELSE "SYS".ora_interval(p_text, 'YEAR', 9, 'MONTH', 0) END
$$;

CREATE OR REPLACE FUNCTION "SYS".to_date(p_text text, p_fmt text) RETURNS timestamp
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT coalesce("SYS".ora_dt_fast(p_text, "SYS".ora_dt_compile(p_fmt, 'D')),
                  ("SYS".ora_dt_scan(p_text, "SYS".ora_dt_compile(p_fmt, 'D'))).ts)
$$;

CREATE OR REPLACE FUNCTION "SYS".to_date(p_text text, p_fmt text, p_nls text) RETURNS timestamp
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT coalesce("SYS".ora_dt_fast(p_text, "SYS".ora_dt_compile(p_fmt, 'D')),
                  ("SYS".ora_dt_scan(p_text, "SYS".ora_dt_compile(p_fmt, 'D'))).ts)
$$;

CREATE OR REPLACE FUNCTION "SYS".to_timestamp(p_text text, p_fmt text) RETURNS timestamp
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT coalesce("SYS".ora_dt_fast(p_text, "SYS".ora_dt_compile(p_fmt, 'T')),
                  ("SYS".ora_dt_scan(p_text, "SYS".ora_dt_compile(p_fmt, 'T'))).ts)
$$;

CREATE OR REPLACE FUNCTION "SYS".to_timestamp(p_text text, p_fmt text, p_nls text) RETURNS timestamp
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT coalesce("SYS".ora_dt_fast(p_text, "SYS".ora_dt_compile(p_fmt, 'T')),
                  ("SYS".ora_dt_scan(p_text, "SYS".ora_dt_compile(p_fmt, 'T'))).ts)
$$;

CREATE OR REPLACE FUNCTION "SYS".to_timestamp_tz(p_text text, p_fmt text) RETURNS "SYS".timestamp_tz
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_make("SYS".ora_dt_scan(p_text, "SYS".ora_dt_compile(p_fmt, 'Z')))
$$;

CREATE OR REPLACE FUNCTION "SYS".to_timestamp_tz(p_text text, p_fmt text, p_nls text) RETURNS "SYS".timestamp_tz
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".to_timestamp_tz(p_text, p_fmt)
$$;

-- Hexadecimal text -> RAW: what Oracle does to a text going into a RAW or BLOB column. The domains
-- over bytea cannot read hexadecimal text themselves, so scripts meant for both write hextoraw.
CREATE OR REPLACE FUNCTION "SYS".hextoraw(p_text text) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
  IF p_text IS NULL OR p_text = '' THEN
    RETURN NULL;
  END IF;
  IF p_text !~ '^[0-9A-Fa-f]+$' THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01465: invalid hex number', ERRCODE = '22023';
  END IF;
  -- An odd count of digits has a leading 0, as in Oracle.
  RETURN pg_catalog.decode(CASE WHEN pg_catalog.length(p_text) % 2 = 1 THEN '0' || p_text
                                ELSE p_text END, 'hex');
END
$$;

-- Text -> CLOB: a literal holds 4,000 bytes at most, so a longer text is joined from such pieces;
-- Oracle joins large objects of any length.
CREATE OR REPLACE FUNCTION "SYS".to_clob(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT p_text $$;

CREATE OR REPLACE FUNCTION "SYS".to_nclob(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT p_text $$;

-- NVL of a VARCHAR2 beside a text literal or another text column. orafce's nvl(anyelement,
-- anyelement) and its number forms all take a VARCHAR2 (it casts to numbers and dates implicitly),
-- so the server found no single one for nvl(name, 'none'). A form for each type with a text second
-- argument is the one chosen (a CHAR second argument keeps its blanks); the result has the first
-- argument's type, as in Oracle. A form with a VARCHAR2 second argument would tie with these.
DO $$
DECLARE
  p record;
BEGIN
  FOR p IN
    SELECT * FROM (VALUES
      ('oracle.varchar2', 'text'), ('oracle.nvarchar2', 'text'), ('text', 'text'),
      ('character varying', 'text'), ('bpchar', 'text'), ('oracle.varchar2', 'bpchar'),
      -- The types a VARCHAR2 casts to implicitly: without their own form a text literal beside
      -- them would no longer find one.
      ('timestamp without time zone', 'text'), ('timestamp with time zone', 'text'),
      ('pg_catalog.date', 'text'), ('interval', 'text'), ('numeric', 'text'),
      ('double precision', 'text'), ('real', 'text'), ('bigint', 'text'), ('integer', 'text'),
      ('smallint', 'text')) AS v(a, b)
    UNION ALL
    -- A VARCHAR2 or NVARCHAR2 beside a number: Oracle converts the number to the first
    -- argument's text, where the server found several forms (nvl(name, 5)). A form for each
    -- number type a number argument usually has wins by its exact match.
    SELECT a, b FROM pg_catalog.unnest(ARRAY['oracle.varchar2', 'oracle.nvarchar2']) AS a,
      pg_catalog.unnest(ARRAY['integer', 'bigint', 'numeric', 'double precision']) AS b
  LOOP
    EXECUTE pg_catalog.format(
      'CREATE OR REPLACE FUNCTION "SYS".nvl(p_value %1$s, p_other %2$s) RETURNS %3$s '
      'LANGUAGE sql IMMUTABLE PARALLEL SAFE '
      'AS $f$ SELECT coalesce(p_value::%3$s, p_other::%3$s) $f$',
      p.a, p.b, p.a);
  END LOOP;
END
$$;

-- VARCHAR2 and NVARCHAR2 are one kind of text in Oracle: COALESCE, CASE and UNION take them
-- side by side (coalesce(name, wide)), where the server found no type common to both. One way
-- only, the national text winning as in Oracle: casts both ways would leave name || wide and
-- wide || code (a VARCHAR2 of characters) two operators of equal standing, and refuse them.
DO $$
BEGIN
  DROP CAST IF EXISTS (oracle.nvarchar2 AS oracle.varchar2);
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast
                 WHERE castsource = 'oracle.varchar2'::regtype
                   AND casttarget = 'oracle.nvarchar2'::regtype) THEN
    CREATE CAST (oracle.varchar2 AS oracle.nvarchar2) WITH INOUT AS IMPLICIT;
  END IF;
END
$$;

------------------------------------------------------------------------------------------------------
-- Date/time masks, date/time -> text: the Oracle mask becomes a PostgreSQL to_char mask (folded once
-- for a constant mask), everything that is not an element is quoted so PostgreSQL prints it as is.

-- With p_zone_markers the zone elements become the characters 1 to 4 (TZH, TZM, TZR, TZD), to be
-- filled in from the value.
CREATE OR REPLACE FUNCTION "SYS".ora_fmt_translate(p_fmt text, p_zone_markers boolean) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  f text := pg_catalog.upper(p_fmt);
  fl integer := pg_catalog.length(p_fmt);
  i integer := 1;
  j integer;
  c text;
  tok text;
  raw text;
  out text := '';
  lit text := '';
  fm boolean := false;
  numeric_tok boolean;
BEGIN
  WHILE i <= fl LOOP
    c := pg_catalog.substr(f, i, 1);
    IF c = '"' THEN
      j := pg_catalog.strpos(pg_catalog.substr(f, i + 1), '"');
      IF j = 0 THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01821: date format not recognized', ERRCODE = '22007';
      END IF;
      lit := lit || pg_catalog.substr(p_fmt, i + 1, j - 1);
      i := i + j + 1;
      CONTINUE;
    END IF;
    IF c !~ '[[:alnum:]]' AND pg_catalog.substr(f, i, 4) NOT IN ('A.M.', 'P.M.', 'A.D.', 'B.C.') THEN
      lit := lit || pg_catalog.substr(p_fmt, i, 1);
      i := i + 1;
      CONTINUE;
    END IF;
    tok := NULL;
    IF pg_catalog.substr(f, i, 5) IN ('SYYYY', 'SSSSS', 'MONTH', 'Y,YYY') THEN
      tok := pg_catalog.substr(f, i, 5);
    ELSIF pg_catalog.substr(f, i, 4) IN ('YYYY', 'RRRR', 'IYYY', 'HH24', 'HH12', 'A.M.', 'P.M.', 'A.D.', 'B.C.') THEN
      tok := pg_catalog.substr(f, i, 4);
    ELSIF pg_catalog.substr(f, i, 3) IN ('YYY', 'IYY', 'MON', 'DDD', 'DAY', 'TZH', 'TZM', 'TZR', 'TZD')
          OR pg_catalog.substr(f, i, 3) ~ '^FF[1-9]$' THEN
      tok := pg_catalog.substr(f, i, 3);
    ELSIF pg_catalog.substr(f, i, 2) IN ('YY', 'RR', 'IY', 'MM', 'DD', 'DY', 'HH', 'MI', 'SS', 'FF', 'AM', 'PM',
                                         'AD', 'BC', 'CC', 'WW', 'IW', 'FM', 'FX', 'RM') THEN
      tok := pg_catalog.substr(f, i, 2);
    ELSIF c IN ('Y', 'D', 'J', 'Q', 'W', 'I', 'X') THEN
      tok := c;
    END IF;
    IF tok IS NULL THEN
      RAISE EXCEPTION USING MESSAGE = 'ORA-01821: date format not recognized', ERRCODE = '22007';
    END IF;
    raw := pg_catalog.substr(p_fmt, i, pg_catalog.length(tok));
    i := i + pg_catalog.length(tok);
    IF tok = 'FM' THEN
      fm := NOT fm;
      CONTINUE;
    ELSIF tok = 'FX' THEN
      CONTINUE;
    ELSIF tok = 'X' THEN
      lit := lit || '.';
      CONTINUE;
    ELSIF p_zone_markers AND tok IN ('TZH', 'TZM', 'TZR', 'TZD') THEN
      lit := lit || pg_catalog.chr(pg_catalog.array_position(ARRAY['TZH', 'TZM', 'TZR', 'TZD'], tok));
      CONTINUE;
    END IF;
    IF lit <> '' THEN
      out := out || '"' || pg_catalog.replace(pg_catalog.replace(lit, '\', '\\'), '"', '\"') || '"';
      lit := '';
    END IF;
    numeric_tok := tok NOT IN ('MONTH', 'MON', 'DAY', 'DY', 'AM', 'PM', 'A.M.', 'P.M.', 'AD', 'BC', 'A.D.', 'B.C.',
                               'TZR', 'TZD', 'TZH', 'TZM', 'RM');
    out := out || CASE WHEN fm THEN 'FM' ELSE '' END || CASE
      -- Names keep the letter case of the mask (Mon -> Jan, MON -> JAN).
      WHEN tok IN ('MONTH', 'MON', 'DAY', 'DY', 'AM', 'PM', 'A.M.', 'P.M.', 'AD', 'BC', 'A.D.', 'B.C.', 'RM') THEN raw
      WHEN tok IN ('SYYYY', 'RRRR') THEN 'YYYY'
      WHEN tok = 'RR' THEN 'YY'
      WHEN tok = 'FF' THEN 'FF6'
      WHEN tok IN ('FF7', 'FF8', 'FF9') THEN 'FF6"' || pg_catalog.repeat('0', pg_catalog.substr(tok, 3)::integer - 6) || '"'
      WHEN tok = 'TZR' THEN 'TZH:TZM'
      WHEN tok = 'TZD' THEN 'TZ'
      ELSE tok
    END;
    -- Ordinal suffix: DDTH -> 12TH, ddth -> 12th.
    IF numeric_tok AND pg_catalog.upper(pg_catalog.substr(p_fmt, i, 2)) = 'TH' THEN
      out := out || pg_catalog.substr(p_fmt, i, 2);
      i := i + 2;
    END IF;
  END LOOP;
  IF lit <> '' THEN
    out := out || '"' || pg_catalog.replace(pg_catalog.replace(lit, '\', '\\'), '"', '\"') || '"';
  END IF;
  RETURN out;
END
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_fmt_to_pg(p_fmt text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_fmt_translate(p_fmt, false)
$$;

CREATE OR REPLACE FUNCTION "SYS".to_char(p_value timestamp, p_fmt text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT pg_catalog.to_char(p_value, "SYS".ora_fmt_to_pg(p_fmt))
$$;

CREATE OR REPLACE FUNCTION "SYS".to_char(p_value timestamptz, p_fmt text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT pg_catalog.to_char(p_value, "SYS".ora_fmt_to_pg(p_fmt))
$$;

CREATE OR REPLACE FUNCTION "SYS".to_char(p_value date, p_fmt text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT pg_catalog.to_char(p_value::timestamp, "SYS".ora_fmt_to_pg(p_fmt))
$$;

CREATE OR REPLACE FUNCTION "SYS".to_char(p_value timestamp, p_fmt text, p_nls text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT pg_catalog.to_char(p_value, "SYS".ora_fmt_to_pg(p_fmt))
$$;

CREATE OR REPLACE FUNCTION "SYS".to_char(p_value timestamptz, p_fmt text, p_nls text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT pg_catalog.to_char(p_value, "SYS".ora_fmt_to_pg(p_fmt))
$$;

-- The zone elements of a TIMESTAMP WITH TIME ZONE come from the value, not from the session.
CREATE OR REPLACE FUNCTION "SYS".ora_tstz_to_char(p_value "SYS".timestamp_tz, p_pg_fmt text) RETURNS text
LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  r text := pg_catalog.to_char("SYS".ora_tstz_wall(p_value), p_pg_fmt);
  zone text;
  off integer;
  hours text;
  minutes text;
BEGIN
  IF r !~ '[\x01-\x04]' THEN
    RETURN r;
  END IF;
  zone := "SYS".ora_tstz_zone(p_value);
  off := "SYS".ora_tstz_offset(p_value);
  hours := CASE WHEN off < 0 THEN '-' ELSE '+' END || pg_catalog.lpad((abs(off) / 60)::text, 2, '0');
  minutes := pg_catalog.lpad((abs(off) % 60)::text, 2, '0');
  RETURN pg_catalog.replace(pg_catalog.replace(pg_catalog.replace(pg_catalog.replace(r,
           E'\x01', hours), E'\x02', minutes),
           E'\x03', CASE WHEN zone ~ '^[-+]' THEN hours || ':' || minutes ELSE zone END),
           E'\x04', '');
END
$$;

CREATE OR REPLACE FUNCTION "SYS".to_char(p_value "SYS".timestamp_tz, p_fmt text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_to_char(p_value, "SYS".ora_fmt_translate(p_fmt, true))
$$;

CREATE OR REPLACE FUNCTION "SYS".to_char(p_value "SYS".timestamp_tz, p_fmt text, p_nls text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_tstz_to_char(p_value, "SYS".ora_fmt_translate(p_fmt, true))
$$;

-- TO_CHAR without a format writes the written time as TO_CHAR writes a TIMESTAMP's, then the zone.
CREATE OR REPLACE FUNCTION "SYS".to_char(p_value "SYS".timestamp_tz) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT oracle.to_char("SYS".ora_tstz_wall(p_value)) || ' ' || "SYS".ora_tstz_zone(p_value)
$$;

-- SYS_EXTRACT_UTC: the time in UTC, without a zone. A value without a zone is taken in the
-- session's zone (through the server's implicit conversion to an instant).
CREATE OR REPLACE FUNCTION "SYS".sys_extract_utc(p_value "SYS".timestamp_tz) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT pg_catalog.timezone('UTC', "SYS".ora_tstz_instant(p_value))
$$;
CREATE OR REPLACE FUNCTION "SYS".sys_extract_utc(p_value timestamptz) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$ SELECT pg_catalog.timezone('UTC', p_value) $$;

-- EXTRACT(TIMEZONE_HOUR | TIMEZONE_MINUTE | TIMEZONE_REGION | TIMEZONE_ABBR FROM value), which the
-- layer writes as these: a zoned value's own zone (the server's EXTRACT would take the session's).
-- An offset has no region ('UNKNOWN') nor abbreviation ('UNK'); a minute of a zone west of UTC is
-- negative. A value without a zone has none to give (ORA-30076).
CREATE OR REPLACE FUNCTION "SYS".ora_extract_zone(p_field text, p_offset integer, p_zone text,
                                                  p_instant timestamptz)
RETURNS text LANGUAGE plpgsql STABLE PARALLEL SAFE AS $$
DECLARE
  saved text;
  abbr text;
BEGIN
  IF p_offset IS NULL THEN
    RETURN NULL;
  END IF;
  CASE pg_catalog.upper(p_field)
    WHEN 'TIMEZONE_HOUR' THEN
      RETURN (CASE WHEN p_offset < 0 THEN -1 ELSE 1 END * (abs(p_offset) / 60))::text;
    WHEN 'TIMEZONE_MINUTE' THEN
      RETURN (CASE WHEN p_offset < 0 THEN -1 ELSE 1 END * (abs(p_offset) % 60))::text;
    WHEN 'TIMEZONE_REGION' THEN
      RETURN CASE WHEN p_zone ~ '^[-+]' THEN 'UNKNOWN' ELSE p_zone END;
    WHEN 'TIMEZONE_ABBR' THEN
      IF p_zone ~ '^[-+]' THEN
        RETURN 'UNK';
      END IF;
      saved := pg_catalog.current_setting('TimeZone');
      PERFORM pg_catalog.set_config('TimeZone', p_zone, true);
      abbr := pg_catalog.to_char(p_instant, 'TZ');
      PERFORM pg_catalog.set_config('TimeZone', saved, true);
      RETURN abbr;
    ELSE
      RAISE EXCEPTION USING MESSAGE = 'ORA-30076: invalid extract field for extract source',
        ERRCODE = '22023';
  END CASE;
END
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_extract_zone(p_field text, p_value "SYS".timestamp_tz)
RETURNS text LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_extract_zone(p_field, "SYS".ora_tstz_offset(p_value), "SYS".ora_tstz_zone(p_value),
                                "SYS".ora_tstz_instant(p_value))
$$;

-- An instant (SYSTIMESTAMP, a WITH LOCAL TIME ZONE column) is shown in the session's zone.
CREATE OR REPLACE FUNCTION "SYS".ora_extract_zone(p_field text, p_value timestamptz)
RETURNS text LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_extract_zone(p_field, "SYS".ora_tstz_offset("SYS".ora_tstz_of(p_value)),
                                "SYS".ora_tstz_zone("SYS".ora_tstz_of(p_value)), p_value)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_extract_zone(p_field text, p_value timestamp)
RETURNS text LANGUAGE plpgsql STABLE PARALLEL SAFE AS $$
BEGIN
  RAISE EXCEPTION USING MESSAGE = 'ORA-30076: invalid extract field for extract source', ERRCODE = '22023';
END
$$;

------------------------------------------------------------------------------------------------------
-- Catalogue helpers.

-- Oracle type text and sizes of a column type.
CREATE OR REPLACE FUNCTION "SYS".ora_type_info(p_type oid, p_typmod integer,
    OUT data_type text, OUT data_length integer, OUT data_precision integer, OUT data_scale integer,
    OUT char_length integer, OUT char_used text)
LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
  t record;
  n integer;
BEGIN
  SELECT ty.typname, ty.typtype, ty.typbasetype, ty.typtypmod, ty.typlen, ns.nspname
    INTO t
    FROM pg_catalog.pg_type ty JOIN pg_catalog.pg_namespace ns ON ns.oid = ty.typnamespace
   WHERE ty.oid = p_type;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  char_length := 0;
  IF t.nspname = 'SYS' AND t.typtype = 'd'
     AND t.typname IN ('clob', 'nclob', 'long', 'bfile', 'blob', 'raw', 'long_raw', 'timestamp_ltz') THEN
    data_type := CASE t.typname WHEN 'long_raw' THEN 'LONG RAW'
                                WHEN 'timestamp_ltz' THEN 'TIMESTAMP(6) WITH LOCAL TIME ZONE'
                                ELSE pg_catalog.upper(t.typname) END;
    data_length := CASE t.typname WHEN 'clob' THEN 4000 WHEN 'nclob' THEN 4000 WHEN 'blob' THEN 4000
                                  WHEN 'raw' THEN 2000 WHEN 'bfile' THEN 530 WHEN 'timestamp_ltz' THEN 11
                                  ELSE 0 END;
    IF t.typname = 'timestamp_ltz' THEN
      data_scale := 6;
    END IF;
    RETURN;
  END IF;
  IF t.nspname = 'oracle' AND t.typname IN ('varchar2', 'nvarchar2') THEN
    n := CASE WHEN p_typmod > 4 THEN p_typmod - 4 ELSE 4000 END;
    data_type := pg_catalog.upper(t.typname);
    char_length := n;
    IF t.typname = 'varchar2' THEN
      data_length := n;
      char_used := 'B';
    ELSE
      data_length := 2 * n;
      char_used := 'C';
    END IF;
    RETURN;
  END IF;
  IF t.nspname = 'SYS' AND t.typname = 'timestamp_tz' THEN
    n := CASE WHEN p_typmod >= 0 THEN p_typmod ELSE 6 END;
    data_type := 'TIMESTAMP(' || n || ') WITH TIME ZONE'; data_length := 13; data_scale := n;
    RETURN;
  END IF;
  IF t.nspname = 'oracle' AND t.typname = 'date' THEN
    data_type := 'DATE';
    data_length := 7;
    RETURN;
  END IF;
  IF t.typtype = 'd' THEN
    -- Any other domain reads as its base type.
    SELECT * INTO data_type, data_length, data_precision, data_scale, char_length, char_used
      FROM "SYS".ora_type_info(t.typbasetype, t.typtypmod);
    RETURN;
  END IF;
  CASE p_type
    WHEN 'pg_catalog.varchar'::regtype, 'pg_catalog.bpchar'::regtype THEN
      n := CASE WHEN p_typmod > 4 THEN p_typmod - 4 ELSE CASE WHEN p_type = 'pg_catalog.bpchar'::regtype THEN 1 ELSE 4000 END END;
      data_type := CASE WHEN p_type = 'pg_catalog.bpchar'::regtype THEN 'CHAR' ELSE 'VARCHAR2' END;
      data_length := n;
      char_length := n;
      char_used := CASE WHEN p_type = 'pg_catalog.bpchar'::regtype THEN 'B' ELSE 'C' END;
    WHEN 'pg_catalog.text'::regtype, 'pg_catalog.name'::regtype THEN
      data_type := 'CLOB'; data_length := 4000;
    WHEN 'pg_catalog.bytea'::regtype THEN
      data_type := 'BLOB'; data_length := 4000;
    WHEN 'pg_catalog.numeric'::regtype THEN
      data_type := 'NUMBER'; data_length := 22;
      IF p_typmod >= 4 THEN
        data_precision := ((p_typmod - 4) >> 16) & 65535;
        data_scale := (((p_typmod - 4) & 2047) # 1024) - 1024;
      END IF;
    WHEN 'pg_catalog.int2'::regtype THEN
      data_type := 'NUMBER'; data_length := 22; data_precision := 5; data_scale := 0;
    WHEN 'pg_catalog.int4'::regtype, 'pg_catalog.oid'::regtype THEN
      data_type := 'NUMBER'; data_length := 22; data_precision := 10; data_scale := 0;
    WHEN 'pg_catalog.int8'::regtype THEN
      data_type := 'NUMBER'; data_length := 22; data_precision := 19; data_scale := 0;
    WHEN 'pg_catalog.float4'::regtype THEN
      data_type := 'BINARY_FLOAT'; data_length := 4;
    WHEN 'pg_catalog.float8'::regtype THEN
      data_type := 'BINARY_DOUBLE'; data_length := 8;
    WHEN 'pg_catalog.date'::regtype THEN
      data_type := 'DATE'; data_length := 7;
    WHEN 'pg_catalog.timestamp'::regtype THEN
      n := CASE WHEN p_typmod >= 0 THEN p_typmod ELSE 6 END;
      data_type := 'TIMESTAMP(' || n || ')'; data_length := 11; data_scale := n;
    WHEN 'pg_catalog.timestamptz'::regtype THEN
      n := CASE WHEN p_typmod >= 0 THEN p_typmod ELSE 6 END;
      data_type := 'TIMESTAMP(' || n || ') WITH TIME ZONE'; data_length := 13; data_scale := n;
    WHEN 'pg_catalog.interval'::regtype THEN
      -- The column type's range tells the kind (years and months are bits 2 and 1), its
      -- precision the fraction (0xFFFF: none given).
      IF p_typmod >= 0 AND (p_typmod >> 16) & 32767 & ~6 = 0 THEN
        data_type := 'INTERVAL YEAR(2) TO MONTH'; data_length := 5; data_precision := 2; data_scale := 0;
      ELSE
        n := CASE WHEN p_typmod >= 0 AND p_typmod & 65535 <> 65535 THEN p_typmod & 65535 ELSE 6 END;
        data_type := 'INTERVAL DAY(2) TO SECOND(' || n || ')'; data_length := 11; data_precision := 2;
        data_scale := n;
      END IF;
    WHEN 'pg_catalog.bool'::regtype THEN
      data_type := 'BOOLEAN'; data_length := 1;
    ELSE
      data_type := pg_catalog.upper(pg_catalog.format_type(p_type, p_typmod));
      data_length := CASE WHEN t.typlen > 0 THEN t.typlen ELSE 0 END;
  END CASE;
END
$$;

-- A column default as Oracle shows it: literals without PostgreSQL casts, sysdate as typed.
CREATE OR REPLACE FUNCTION "SYS".ora_default_text(p_expr text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  m text[];
BEGIN
  -- A default set to NULL: the server casts it to the column's type.
  IF p_expr ~* '^NULL(::[a-z_."][a-z0-9_."]*( varying| precision)?(\([0-9, ]+\))?)?$' THEN
    RETURN 'NULL';
  END IF;
  IF p_expr IN ('oracle.sysdate()', 'sysdate()')
     OR p_expr ~ '^\(?statement_timestamp\(\)\)?::(oracle\.)?date$' THEN
    RETURN 'sysdate';
  END IF;
  m := pg_catalog.regexp_match(p_expr,
         '^''((?:[^'']|'''')*)''::(?:[a-z_]+\.|"[^"]+"\.)?("[^"]+"|[a-z_][a-z0-9_]*(?: varying| precision| without time zone| with time zone)?)(?:\([0-9, ]+\))?$');
  IF m IS NULL THEN
    RETURN p_expr;
  END IF;
  IF m[2] IN ('integer', 'bigint', 'smallint', 'numeric', 'number', 'real', 'double precision')
     AND m[1] ~ '^-?[0-9.]+([eE][-+]?[0-9]+)?$' THEN
    RETURN m[1];
  END IF;
  RETURN '''' || m[1] || '''';
END
$$;

-- Column types and defaults as declared. A server type stands for several Oracle types (char(n)
-- for CHAR and NCHAR, numeric for NUMBER, FLOAT and INTEGER), and the server keeps a default as
-- its own expression ('zz'::bpchar, to_date('...'::text, ...)); Oracle keeps the type declared
-- and the default's text as written. The layer notes both after a CREATE TABLE or ALTER TABLE
-- ADD/MODIFY; a note counts only while the column still has the server type and the default
-- expression it was made for, so a change made around the layer shows the server's own.
CREATE TABLE IF NOT EXISTS "SYS".ora_column_notes (
  table_oid oid NOT NULL,
  attnum smallint NOT NULL,
  type_id oid,
  type_mod integer,
  data_type text,
  data_length integer,
  data_precision integer,
  data_scale integer,
  char_length integer,
  char_used text,
  has_default boolean NOT NULL DEFAULT false,
  default_text text,
  default_expr text,      -- the server's expression (node tree) the text stands for
  PRIMARY KEY (table_oid, attnum));

-- The column's table, number and server type, for a caller that may alter the table.
CREATE OR REPLACE FUNCTION "SYS".ora_noted_column(p_table regclass, p_column name,
    OUT attnum smallint, OUT type_id oid, OUT type_mod integer, OUT default_expr text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
  SELECT a.attnum, a.atttypid, a.atttypmod,
         (SELECT d.adbin::text FROM pg_attrdef d
           WHERE d.adrelid = a.attrelid AND d.adnum = a.attnum)
    INTO attnum, type_id, type_mod, default_expr
    FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
   WHERE a.attrelid = p_table AND a.attname = p_column AND a.attnum > 0 AND NOT a.attisdropped
     AND pg_has_role(session_user, c.relowner, 'USAGE');
END
$$;

-- The Oracle type a column was declared with; p_data_type NULL: the server type tells it.
CREATE OR REPLACE FUNCTION "SYS".ora_note_type(p_table regclass, p_column name, p_data_type text,
    p_data_length integer, p_data_precision integer, p_data_scale integer, p_char_length integer,
    p_char_used text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  col record;
BEGIN
  SELECT * INTO col FROM "SYS".ora_noted_column(p_table, p_column);
  IF col.attnum IS NULL THEN
    RETURN;
  END IF;
  INSERT INTO "SYS".ora_column_notes AS n (table_oid, attnum, type_id, type_mod, data_type,
         data_length, data_precision, data_scale, char_length, char_used)
  VALUES (p_table, col.attnum, col.type_id, col.type_mod, p_data_type, p_data_length,
          p_data_precision, p_data_scale, p_char_length, p_char_used)
  ON CONFLICT (table_oid, attnum) DO UPDATE
     SET type_id = excluded.type_id, type_mod = excluded.type_mod, data_type = excluded.data_type,
         data_length = excluded.data_length, data_precision = excluded.data_precision,
         data_scale = excluded.data_scale, char_length = excluded.char_length,
         char_used = excluded.char_used,
         -- A new type recasts the server's default expression; the text written stays.
         default_expr = CASE WHEN n.has_default AND n.default_expr IS NOT NULL
                             THEN col.default_expr ELSE n.default_expr END;
END
$$;

-- The default a column was given, as written.
CREATE OR REPLACE FUNCTION "SYS".ora_note_default(p_table regclass, p_column name, p_text text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  col record;
BEGIN
  SELECT * INTO col FROM "SYS".ora_noted_column(p_table, p_column);
  IF col.attnum IS NULL THEN
    RETURN;
  END IF;
  INSERT INTO "SYS".ora_column_notes (table_oid, attnum, has_default, default_text, default_expr)
  VALUES (p_table, col.attnum, true, p_text, col.default_expr)
  ON CONFLICT (table_oid, attnum) DO UPDATE
     SET has_default = true, default_text = excluded.default_text,
         default_expr = excluded.default_expr;
END
$$;

-- The server keeps no leading precision for an interval column: a row whose interval's days or
-- years need more digits than the column was declared with is refused, as Oracle refuses it. The
-- value is checked as stored, its fraction already rounded to the column's.
CREATE OR REPLACE FUNCTION "SYS".ora_interval_leading_check() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  row_value jsonb := pg_catalog.to_jsonb(NEW);
  v interval;
  lead numeric;
BEGIN
  FOR k IN 0..TG_NARGS / 3 - 1 LOOP
    v := (row_value ->> TG_ARGV[3 * k])::interval;
    CONTINUE WHEN v IS NULL;
    IF TG_ARGV[3 * k + 1] = 'YEAR' THEN
      lead := pg_catalog.div(pg_catalog.abs(EXTRACT(year FROM v) * 12 + EXTRACT(month FROM v)), 12);
    ELSE
      lead := pg_catalog.div(pg_catalog.abs(EXTRACT(epoch FROM v)), 86400);
    END IF;
    IF lead >= 10::numeric ^ TG_ARGV[3 * k + 2]::integer THEN
      RAISE EXCEPTION USING ERRCODE = '22008', MESSAGE = pg_catalog.format(
        'ORA-01873: the leading precision of the interval is too small (column %s holds %s digits of %s, the value has %s)',
        TG_ARGV[3 * k], TG_ARGV[3 * k + 2], pg_catalog.lower(TG_ARGV[3 * k + 1]) || 's', lead);
    END IF;
  END LOOP;
  RETURN NEW;
END
$$;

-- Sets the table's check of its interval columns' leading precisions (declared, else 2).
CREATE OR REPLACE FUNCTION "SYS".ora_note_interval_precisions(p_table regclass) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  args text := '';
BEGIN
  SELECT coalesce(string_agg(format('%L, %L, %L', a.attname,
                    CASE WHEN a.atttypmod >= 0 AND (a.atttypmod >> 16) & 32767 = 6 THEN 'YEAR' ELSE 'DAY' END,
                    coalesce(CASE WHEN n.type_id = a.atttypid AND n.type_mod = a.atttypmod
                                  THEN n.data_precision END, 2)), ', ' ORDER BY a.attnum), '')
    INTO args
    FROM pg_attribute a
    LEFT JOIN "SYS".ora_column_notes n ON n.table_oid = a.attrelid AND n.attnum = a.attnum
   WHERE a.attrelid = p_table AND a.attnum > 0 AND NOT a.attisdropped
     AND a.atttypid = 'pg_catalog.interval'::regtype;
  IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = p_table AND tgname = 'ora_interval_leading') THEN
    EXECUTE format('DROP TRIGGER ora_interval_leading ON %s', p_table);
  END IF;
  IF args <> '' THEN
    EXECUTE format('CREATE TRIGGER ora_interval_leading BEFORE INSERT OR UPDATE ON %s FOR EACH ROW '
                   'EXECUTE FUNCTION "SYS".ora_interval_leading_check(%s)', p_table, args);
  END IF;
END
$$;

-- A dropped table or column takes its notes along (a new table may get the old one's number).
CREATE OR REPLACE FUNCTION "SYS".ora_forget_dropped_columns() RETURNS event_trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
  DELETE FROM "SYS".ora_column_notes n
   USING pg_event_trigger_dropped_objects() d
   WHERE d.classid = 'pg_class'::regclass AND n.table_oid = d.objid
     AND (d.objsubid = 0 OR n.attnum = d.objsubid);
END
$$;

DROP EVENT TRIGGER IF EXISTS ora_forget_dropped_columns;
CREATE EVENT TRIGGER ora_forget_dropped_columns ON sql_drop
  EXECUTE FUNCTION "SYS".ora_forget_dropped_columns();

-- Before a MODIFY: Oracle refuses to lower a number column's precision or scale, or a timestamp
-- column's fraction, while the column holds a value; the server would round the values instead.
-- p_kind 'numeric' (p_precision NULL: no limit) or 'timestamp'.
CREATE OR REPLACE FUNCTION "SYS".ora_refuse_narrowing(p_table regclass, p_column name, p_kind text,
                                                      p_precision integer, p_scale integer)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  old_type oid;
  old_mod integer;
  old_precision integer;
  old_scale integer;
  narrows boolean := false;
  holds boolean;
BEGIN
  SELECT a.atttypid, a.atttypmod INTO old_type, old_mod
    FROM pg_catalog.pg_attribute a
   WHERE a.attrelid = p_table AND a.attname = p_column AND a.attnum > 0 AND NOT a.attisdropped;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  IF p_kind = 'numeric' AND old_type IN ('pg_catalog.numeric'::pg_catalog.regtype,
                                         '"SYS".number'::pg_catalog.regtype) THEN
    IF p_precision IS NULL THEN
      RETURN;
    END IF;
    IF old_mod < 0 THEN
      narrows := true;
    ELSE
      old_precision := ((old_mod - 4) >> 16) & 65535;
      old_scale := (old_mod - 4) & 2047;
      IF old_scale > 1023 THEN
        old_scale := old_scale - 2048;
      END IF;
      narrows := p_precision < old_precision OR p_scale < old_scale;
    END IF;
  ELSIF p_kind = 'timestamp'
        AND old_type IN ('pg_catalog.timestamp'::pg_catalog.regtype,
                         'pg_catalog.timestamptz'::pg_catalog.regtype,
                         '"SYS".timestamp_tz'::pg_catalog.regtype) THEN
    narrows := p_precision < CASE WHEN old_mod < 0 THEN 6 ELSE old_mod END;
  END IF;
  IF NOT narrows THEN
    RETURN;
  END IF;
  EXECUTE pg_catalog.format('SELECT EXISTS (SELECT 1 FROM %s WHERE %I IS NOT NULL)', p_table, p_column)
     INTO holds;
  IF NOT holds THEN
    RETURN;
  END IF;
  IF p_kind = 'numeric' THEN
    RAISE EXCEPTION 'ORA-01440: column to be modified must be empty to decrease precision or scale'
      USING ERRCODE = '22003';
  END IF;
  RAISE EXCEPTION 'ORA-30082: datetime/interval column to be modified must be empty to decrease fractional second or leading field precision'
    USING ERRCODE = '22003';
END
$$;

-- The datatype a column's type belongs to, as Oracle tells datatypes apart: a change within one
-- (a length, a precision) is a change of size, any other a change of datatype.
CREATE OR REPLACE FUNCTION "SYS".ora_type_family(p_type oid)
RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT CASE t.typname
           WHEN 'varchar2' THEN 'char' WHEN 'nvarchar2' THEN 'char' WHEN 'varchar' THEN 'char'
           WHEN 'bpchar' THEN 'char' WHEN 'text' THEN 'char'
           WHEN 'number' THEN 'numeric'
           WHEN 'nclob' THEN 'clob'
           WHEN 'bytea' THEN 'raw'
           WHEN 'timestamptz' THEN 'timestamp with time zone'
           WHEN 'timestamp_tz' THEN 'timestamp with time zone'
           WHEN 'timestamp_ltz' THEN 'timestamp with local time zone'
           ELSE t.typname
         END
    FROM pg_catalog.pg_type t
   WHERE t.oid = p_type
$$;

-- Before a MODIFY to another datatype: Oracle refuses it while the column holds a value
-- (ORA-01439), and refuses any change of a LOB column to another datatype (ORA-22859); the server
-- would convert the values instead, losing a fraction, a zone or leading zeros. A DATE may become
-- a TIMESTAMP, and a LONG a LOB, as in Oracle.
CREATE OR REPLACE FUNCTION "SYS".ora_refuse_type_change(p_table regclass, p_column name, p_new text)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  old_family text;
  new_family text;
  holds boolean;
BEGIN
  SELECT "SYS".ora_type_family(a.atttypid) INTO old_family
    FROM pg_catalog.pg_attribute a
   WHERE a.attrelid = p_table AND a.attname = p_column AND a.attnum > 0 AND NOT a.attisdropped;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  new_family := "SYS".ora_type_family(p_new::pg_catalog.regtype);
  IF old_family = new_family
     OR (old_family = 'date' AND new_family IN ('timestamp', 'timestamp with local time zone'))
     OR (old_family = 'long' AND new_family = 'clob')
     OR (old_family = 'long_raw' AND new_family = 'blob') THEN
    RETURN;
  END IF;
  IF old_family IN ('clob', 'blob') THEN
    RAISE EXCEPTION 'ORA-22859: invalid modification of columns' USING ERRCODE = '42804';
  END IF;
  EXECUTE pg_catalog.format('SELECT EXISTS (SELECT 1 FROM %s WHERE %I IS NOT NULL)', p_table, p_column)
     INTO holds;
  IF holds THEN
    RAISE EXCEPTION 'ORA-01439: column to be modified must be empty to change datatype'
      USING ERRCODE = '42804';
  END IF;
END
$$;

-- Schemas that the catalogue shows: Oracle users (a schema owned by the role of its name) and PUBLIC.
CREATE OR REPLACE VIEW "SYS"."ORA$SCHEMAS" AS
  SELECT n.oid AS "SCHEMA_OID", n.nspname::text AS "OWNER", n.nspowner AS "OWNER_OID"
    FROM pg_catalog.pg_namespace n
   WHERE n.nspname = 'PUBLIC' OR n.nspname = pg_catalog.pg_get_userbyid(n.nspowner);

------------------------------------------------------------------------------------------------------
-- Catalogue views.

CREATE OR REPLACE VIEW "SYS"."ALL_USERS" AS
  SELECT s."OWNER" AS "USERNAME", s."OWNER_OID"::bigint AS "USER_ID", NULL::timestamp(0) AS "CREATED",
         'NO'::text AS "COMMON", CASE WHEN s."OWNER" = 'SYS' THEN 'Y' ELSE 'N' END AS "ORACLE_MAINTAINED"
    FROM "SYS"."ORA$SCHEMAS" s
   WHERE s."OWNER" <> 'PUBLIC';

CREATE OR REPLACE VIEW "SYS"."ALL_OBJECTS" AS
  SELECT s."OWNER", c.relname::text AS "OBJECT_NAME", NULL::text AS "SUBOBJECT_NAME",
         c.oid::bigint AS "OBJECT_ID", c.relfilenode::bigint AS "DATA_OBJECT_ID",
         CASE c.relkind WHEN 'r' THEN 'TABLE' WHEN 'p' THEN 'TABLE' WHEN 'v' THEN 'VIEW'
                        WHEN 'm' THEN 'MATERIALIZED VIEW' WHEN 'i' THEN 'INDEX' WHEN 'I' THEN 'INDEX'
                        WHEN 'S' THEN 'SEQUENCE' END AS "OBJECT_TYPE",
         NULL::timestamp(0) AS "CREATED", NULL::timestamp(0) AS "LAST_DDL_TIME", 'VALID'::text AS "STATUS",
         CASE WHEN c.relpersistence = 't' THEN 'Y' ELSE 'N' END AS "TEMPORARY", 'N'::text AS "GENERATED",
         'N'::text AS "SECONDARY"
    FROM pg_catalog.pg_class c
    JOIN "SYS"."ORA$SCHEMAS" s ON s."SCHEMA_OID" = c.relnamespace
   WHERE c.relkind IN ('r', 'p', 'v', 'm', 'i', 'I', 'S') AND NOT c.relispartition
     AND (c.relkind IN ('i', 'I')
          OR pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES'))
     AND (c.relkind NOT IN ('i', 'I')
          OR EXISTS (SELECT 1 FROM pg_catalog.pg_index x WHERE x.indexrelid = c.oid
                      AND pg_catalog.has_table_privilege(x.indrelid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES')));

CREATE OR REPLACE VIEW "SYS"."ALL_TABLES" AS
  SELECT s."OWNER", c.relname::text AS "TABLE_NAME", 'USERS'::text AS "TABLESPACE_NAME",
         NULL::text AS "CLUSTER_NAME", NULL::text AS "IOT_NAME", 'VALID'::text AS "STATUS",
         CASE WHEN c.relpersistence = 'u' THEN 'NO' ELSE 'YES' END AS "LOGGING",
         CASE WHEN c.reltuples >= 0 THEN c.reltuples::bigint END AS "NUM_ROWS",
         CASE WHEN c.relkind = 'p' THEN 'YES' ELSE 'NO' END AS "PARTITIONED",
         NULL::text AS "IOT_TYPE",
         CASE WHEN c.relpersistence = 't' THEN 'Y' ELSE 'N' END AS "TEMPORARY",
         'N'::text AS "SECONDARY", 'NO'::text AS "NESTED", 'NO'::text AS "DROPPED", 'NO'::text AS "READ_ONLY"
    FROM pg_catalog.pg_class c
    JOIN "SYS"."ORA$SCHEMAS" s ON s."SCHEMA_OID" = c.relnamespace
   WHERE c.relkind IN ('r', 'p') AND NOT c.relispartition
     AND pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES');

CREATE OR REPLACE VIEW "SYS"."ALL_VIEWS" AS
  SELECT s."OWNER", c.relname::text AS "VIEW_NAME",
         pg_catalog.length(pg_catalog.pg_get_viewdef(c.oid)) AS "TEXT_LENGTH",
         pg_catalog.pg_get_viewdef(c.oid) AS "TEXT", 'N'::text AS "READ_ONLY"
    FROM pg_catalog.pg_class c
    JOIN "SYS"."ORA$SCHEMAS" s ON s."SCHEMA_OID" = c.relnamespace
   WHERE c.relkind IN ('v', 'm')
     AND pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES');

CREATE OR REPLACE VIEW "SYS"."ALL_TAB_COLUMNS" AS
  SELECT s."OWNER", c.relname::text AS "TABLE_NAME", a.attname::text AS "COLUMN_NAME",
         ti.data_type AS "DATA_TYPE", NULL::text AS "DATA_TYPE_MOD", NULL::text AS "DATA_TYPE_OWNER",
         ti.data_length AS "DATA_LENGTH", ti.data_precision AS "DATA_PRECISION", ti.data_scale AS "DATA_SCALE",
         CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END AS "NULLABLE",
         (SELECT pg_catalog.count(*)::integer FROM pg_catalog.pg_attribute a2
           WHERE a2.attrelid = a.attrelid AND a2.attnum > 0 AND a2.attnum <= a.attnum
             AND NOT a2.attisdropped) AS "COLUMN_ID",
         pg_catalog.length(shown.txt) AS "DEFAULT_LENGTH", shown.txt AS "DATA_DEFAULT",
         ti.char_length AS "CHAR_COL_DECL_LENGTH", ti.char_length AS "CHAR_LENGTH", ti.char_used AS "CHAR_USED",
         'NO'::text AS "HIDDEN_COLUMN",
         CASE WHEN a.attgenerated <> '' THEN 'YES' ELSE 'NO' END AS "VIRTUAL_COLUMN",
         CASE WHEN a.attidentity <> '' THEN 'YES' ELSE 'NO' END AS "IDENTITY_COLUMN"
    FROM pg_catalog.pg_class c
    JOIN "SYS"."ORA$SCHEMAS" s ON s."SCHEMA_OID" = c.relnamespace
    JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
    LEFT JOIN "SYS".ora_column_notes n ON n.table_oid = a.attrelid AND n.attnum = a.attnum
    LEFT JOIN LATERAL (SELECT pg_catalog.pg_get_expr(ad.adbin, ad.adrelid) AS expr,
                              ad.adbin::text AS tree
                         FROM pg_catalog.pg_attrdef ad
                        WHERE ad.adrelid = a.attrelid AND ad.adnum = a.attnum) AS dflt ON true
    CROSS JOIN LATERAL (
      SELECT n.data_type, n.data_length, n.data_precision, n.data_scale, n.char_length, n.char_used
       WHERE n.data_type IS NOT NULL AND n.type_id = a.atttypid AND n.type_mod = a.atttypmod
      UNION ALL
      SELECT t.* FROM "SYS".ora_type_info(a.atttypid, a.atttypmod) AS t
       WHERE NOT coalesce(n.data_type IS NOT NULL AND n.type_id = a.atttypid
                          AND n.type_mod = a.atttypmod, false)) AS ti
    CROSS JOIN LATERAL (
      SELECT CASE WHEN n.has_default AND n.default_expr IS NOT DISTINCT FROM dflt.tree
                  THEN n.default_text
                  ELSE "SYS".ora_default_text(dflt.expr) END AS txt) AS shown
   WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND NOT c.relispartition
     AND pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES');

CREATE OR REPLACE VIEW "SYS"."ALL_CONSTRAINTS" AS
  SELECT s."OWNER", k.conname::text AS "CONSTRAINT_NAME",
         CASE k.contype WHEN 'p' THEN 'P' WHEN 'u' THEN 'U' WHEN 'f' THEN 'R' ELSE 'C' END AS "CONSTRAINT_TYPE",
         c.relname::text AS "TABLE_NAME",
         CASE WHEN k.contype = 'c' THEN pg_catalog.pg_get_expr(k.conbin, k.conrelid) END AS "SEARCH_CONDITION",
         rs.nspname::text AS "R_OWNER", rk.conname::text AS "R_CONSTRAINT_NAME",
         CASE WHEN k.contype = 'f' THEN CASE k.confdeltype WHEN 'c' THEN 'CASCADE' WHEN 'n' THEN 'SET NULL'
                                                         WHEN 'd' THEN 'SET DEFAULT' ELSE 'NO ACTION' END
         END AS "DELETE_RULE",
         'ENABLED'::text AS "STATUS",
         CASE WHEN k.condeferrable THEN 'DEFERRABLE' ELSE 'NOT DEFERRABLE' END AS "DEFERRABLE",
         CASE WHEN k.condeferred THEN 'DEFERRED' ELSE 'IMMEDIATE' END AS "DEFERRED",
         CASE WHEN k.convalidated THEN 'VALIDATED' ELSE 'NOT VALIDATED' END AS "VALIDATED",
         'USER NAME'::text AS "GENERATED",
         CASE WHEN k.contype IN ('p', 'u') THEN s."OWNER" END AS "INDEX_OWNER",
         CASE WHEN k.contype IN ('p', 'u') THEN ic.relname::text END AS "INDEX_NAME"
    FROM pg_catalog.pg_constraint k
    JOIN pg_catalog.pg_class c ON c.oid = k.conrelid
    JOIN "SYS"."ORA$SCHEMAS" s ON s."SCHEMA_OID" = c.relnamespace
    LEFT JOIN pg_catalog.pg_class ic ON ic.oid = k.conindid
    LEFT JOIN pg_catalog.pg_constraint rk
           ON k.contype = 'f' AND rk.conrelid = k.confrelid AND rk.conindid = k.conindid AND rk.contype IN ('p', 'u')
    LEFT JOIN pg_catalog.pg_class rc ON rc.oid = rk.conrelid
    LEFT JOIN pg_catalog.pg_namespace rs ON rs.oid = rc.relnamespace
   WHERE k.contype IN ('p', 'u', 'f', 'c') AND NOT c.relispartition
     AND pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES');

CREATE OR REPLACE VIEW "SYS"."ALL_CONS_COLUMNS" AS
  SELECT s."OWNER", k.conname::text AS "CONSTRAINT_NAME", c.relname::text AS "TABLE_NAME",
         a.attname::text AS "COLUMN_NAME",
         CASE WHEN k.contype = 'c' THEN NULL ELSE col.pos::integer END AS "POSITION"
    FROM pg_catalog.pg_constraint k
    JOIN pg_catalog.pg_class c ON c.oid = k.conrelid
    JOIN "SYS"."ORA$SCHEMAS" s ON s."SCHEMA_OID" = c.relnamespace
    CROSS JOIN LATERAL pg_catalog.unnest(k.conkey) WITH ORDINALITY AS col(attnum, pos)
    JOIN pg_catalog.pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = col.attnum
   WHERE k.contype IN ('p', 'u', 'f', 'c') AND NOT c.relispartition
     AND pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES');

CREATE OR REPLACE VIEW "SYS"."ALL_INDEXES" AS
  SELECT s."OWNER", ic.relname::text AS "INDEX_NAME",
         CASE WHEN x.indexprs IS NULL THEN 'NORMAL' ELSE 'FUNCTION-BASED NORMAL' END AS "INDEX_TYPE",
         ts."OWNER" AS "TABLE_OWNER", tc.relname::text AS "TABLE_NAME", 'TABLE'::text AS "TABLE_TYPE",
         CASE WHEN x.indisunique THEN 'UNIQUE' ELSE 'NONUNIQUE' END AS "UNIQUENESS",
         'DISABLED'::text AS "COMPRESSION", 'USERS'::text AS "TABLESPACE_NAME",
         CASE WHEN x.indisvalid THEN 'VALID' ELSE 'UNUSABLE' END AS "STATUS",
         CASE WHEN ic.reltuples >= 0 THEN ic.reltuples::bigint END AS "NUM_ROWS",
         'NO'::text AS "PARTITIONED", 'N'::text AS "TEMPORARY", 'N'::text AS "GENERATED",
         'VISIBLE'::text AS "VISIBILITY",
         CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k
                            WHERE k.conindid = x.indexrelid AND k.conrelid = x.indrelid
                              AND k.contype IN ('p', 'u', 'x'))
              THEN 'YES' ELSE 'NO' END AS "CONSTRAINT_INDEX"
    FROM pg_catalog.pg_index x
    JOIN pg_catalog.pg_class ic ON ic.oid = x.indexrelid
    JOIN pg_catalog.pg_class tc ON tc.oid = x.indrelid
    JOIN "SYS"."ORA$SCHEMAS" s ON s."SCHEMA_OID" = ic.relnamespace
    JOIN "SYS"."ORA$SCHEMAS" ts ON ts."SCHEMA_OID" = tc.relnamespace
   WHERE tc.relkind IN ('r', 'p', 'm') AND NOT tc.relispartition
     AND pg_catalog.has_table_privilege(tc.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES');

CREATE OR REPLACE VIEW "SYS"."ALL_IND_COLUMNS" AS
  SELECT s."OWNER" AS "INDEX_OWNER", ic.relname::text AS "INDEX_NAME",
         ts."OWNER" AS "TABLE_OWNER", tc.relname::text AS "TABLE_NAME",
         CASE WHEN col.attnum = 0 THEN pg_catalog.pg_get_indexdef(x.indexrelid, col.pos::integer, true)
              ELSE a.attname::text END AS "COLUMN_NAME",
         col.pos::integer AS "COLUMN_POSITION",
         coalesce(ti.data_length, 0) AS "COLUMN_LENGTH", coalesce(ti.char_length, 0) AS "CHAR_LENGTH",
         CASE WHEN (x.indoption[col.pos - 1] & 1) = 1 THEN 'DESC' ELSE 'ASC' END AS "DESCEND"
    FROM pg_catalog.pg_index x
    JOIN pg_catalog.pg_class ic ON ic.oid = x.indexrelid
    JOIN pg_catalog.pg_class tc ON tc.oid = x.indrelid
    JOIN "SYS"."ORA$SCHEMAS" s ON s."SCHEMA_OID" = ic.relnamespace
    JOIN "SYS"."ORA$SCHEMAS" ts ON ts."SCHEMA_OID" = tc.relnamespace
    CROSS JOIN LATERAL pg_catalog.unnest(x.indkey::int2[]) WITH ORDINALITY AS col(attnum, pos)
    LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = col.attnum AND col.attnum > 0
    LEFT JOIN LATERAL "SYS".ora_type_info(a.atttypid, a.atttypmod) AS ti ON true
   WHERE col.pos <= x.indnkeyatts
     AND tc.relkind IN ('r', 'p', 'm') AND NOT tc.relispartition
     AND pg_catalog.has_table_privilege(tc.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES');

-- The current user's own objects (its schema carries its name).
CREATE OR REPLACE VIEW "SYS"."USER_OBJECTS" AS
  SELECT "OBJECT_NAME", "SUBOBJECT_NAME", "OBJECT_ID", "DATA_OBJECT_ID", "OBJECT_TYPE", "CREATED",
         "LAST_DDL_TIME", "STATUS", "TEMPORARY", "GENERATED", "SECONDARY"
    FROM "SYS"."ALL_OBJECTS" WHERE "OWNER" = current_user;

CREATE OR REPLACE VIEW "SYS"."USER_TABLES" AS
  SELECT "TABLE_NAME", "TABLESPACE_NAME", "CLUSTER_NAME", "IOT_NAME", "STATUS", "LOGGING", "NUM_ROWS",
         "PARTITIONED", "IOT_TYPE", "TEMPORARY", "SECONDARY", "NESTED", "DROPPED", "READ_ONLY"
    FROM "SYS"."ALL_TABLES" WHERE "OWNER" = current_user;

CREATE OR REPLACE VIEW "SYS"."USER_VIEWS" AS
  SELECT "VIEW_NAME", "TEXT_LENGTH", "TEXT", "READ_ONLY"
    FROM "SYS"."ALL_VIEWS" WHERE "OWNER" = current_user;

CREATE OR REPLACE VIEW "SYS"."USER_TAB_COLUMNS" AS
  SELECT "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "DATA_TYPE_MOD", "DATA_TYPE_OWNER", "DATA_LENGTH",
         "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "COLUMN_ID", "DEFAULT_LENGTH", "DATA_DEFAULT",
         "CHAR_COL_DECL_LENGTH", "CHAR_LENGTH", "CHAR_USED", "HIDDEN_COLUMN", "VIRTUAL_COLUMN",
         "IDENTITY_COLUMN"
    FROM "SYS"."ALL_TAB_COLUMNS" WHERE "OWNER" = current_user;

CREATE OR REPLACE VIEW "SYS"."USER_CONSTRAINTS" AS
  SELECT * FROM "SYS"."ALL_CONSTRAINTS" WHERE "OWNER" = current_user;

CREATE OR REPLACE VIEW "SYS"."USER_CONS_COLUMNS" AS
  SELECT * FROM "SYS"."ALL_CONS_COLUMNS" WHERE "OWNER" = current_user;

CREATE OR REPLACE VIEW "SYS"."USER_INDEXES" AS
  SELECT "INDEX_NAME", "INDEX_TYPE", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "UNIQUENESS",
         "COMPRESSION", "TABLESPACE_NAME", "STATUS", "NUM_ROWS", "PARTITIONED", "TEMPORARY", "GENERATED",
         "VISIBILITY", "CONSTRAINT_INDEX"
    FROM "SYS"."ALL_INDEXES" WHERE "OWNER" = current_user;

-- Readers append the columns of an index in the order the rows arrive, also through a join with
-- USER_INDEXES on INDEX_NAME and TABLE_NAME. A hash join whose hashed side holds these rows hands
-- equal keys back in reverse, so they come from a function that the planner takes for a large
-- relation: a join then hashes the other side and reads these rows in column order.
CREATE OR REPLACE FUNCTION "SYS".ora_user_ind_columns()
RETURNS TABLE ("INDEX_NAME" text, "TABLE_NAME" text, "COLUMN_NAME" text, "COLUMN_POSITION" integer,
               "COLUMN_LENGTH" integer, "CHAR_LENGTH" integer, "DESCEND" text)
LANGUAGE plpgsql STABLE PARALLEL SAFE ROWS 100000 AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
    SELECT c."INDEX_NAME", c."TABLE_NAME", c."COLUMN_NAME", c."COLUMN_POSITION", c."COLUMN_LENGTH",
           c."CHAR_LENGTH", c."DESCEND"
      FROM "SYS"."ALL_IND_COLUMNS" c
     WHERE c."INDEX_OWNER" = current_user
     ORDER BY c."TABLE_NAME", c."INDEX_NAME", c."COLUMN_POSITION";
END
$$;

CREATE OR REPLACE VIEW "SYS"."USER_IND_COLUMNS" AS
  SELECT * FROM "SYS".ora_user_ind_columns();

GRANT SELECT ON ALL TABLES IN SCHEMA "SYS" TO PUBLIC;

------------------------------------------------------------------------------------------------------
-- Numbers made text, and concatenation. Oracle writes a number in its shortest form, whatever its
-- column's scale (1.50 in a NUMBER(5,2) is '1.5', 0.5 is '.5'), and || takes a NULL as empty
-- text ('a' || NULL is 'a'; NULL || NULL is NULL). The SQL layer writes || as OPERATOR("SYS".||),
-- so only these forms are candidates; they mirror the server's own so the same one is picked.

CREATE OR REPLACE FUNCTION "SYS".ora_number_text(p_value numeric) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT pg_catalog.regexp_replace(pg_catalog.trim_scale(p_value)::text, '^(-?)0\.', '\1.')
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_value_text(p_value anynonarray) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN pg_catalog.pg_typeof(p_value) = 'numeric'::pg_catalog.regtype
              THEN "SYS".ora_number_text(p_value::text::numeric) ELSE p_value::text END
$$;

-- TO_CHAR of a number writes it as || does; orafce's writes the column's scale and a leading 0.
CREATE OR REPLACE FUNCTION "SYS".to_char(p_value numeric) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_number_text(p_value)
$$;

-- An argument of CONCAT(a, b), which the SQL layer writes as ora_concat of two of these: any type
-- made text on its own (a CHAR keeps its blanks, a number is written as above).
CREATE OR REPLACE FUNCTION "SYS".ora_concat_arg(p_value anynonarray) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
  SELECT CASE WHEN pg_catalog.pg_typeof(p_value) = 'numeric'::pg_catalog.regtype
              THEN "SYS".ora_number_text(p_value::text::numeric)
              ELSE pg_catalog.format('%s', p_value) END
$$;

-- A literal or NULL (of no type yet) is text; a CHAR is taken before text, which drops its blanks.
CREATE OR REPLACE FUNCTION "SYS".ora_concat_arg(p_value text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT p_value
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_concat_arg(p_value bpchar) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT pg_catalog.format('%s', p_value)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_concat(p_left text, p_right text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN p_left IS NULL THEN p_right WHEN p_right IS NULL THEN p_left
              ELSE pg_catalog.textcat(p_left, p_right) END
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_concat(p_left text, p_right anynonarray) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_concat(p_left, "SYS".ora_value_text(p_right))
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_concat(p_left anynonarray, p_right text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_concat("SYS".ora_value_text(p_left), p_right)
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_concat(p_left oracle.varchar2, p_right oracle.varchar2)
RETURNS oracle.varchar2 LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_concat(p_left::text, p_right::text)::oracle.varchar2
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_concat(p_left oracle.nvarchar2, p_right oracle.nvarchar2)
RETURNS oracle.nvarchar2 LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT "SYS".ora_concat(p_left::text, p_right::text)::oracle.nvarchar2
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_concat(p_left bytea, p_right bytea) RETURNS bytea
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN p_left IS NULL THEN p_right WHEN p_right IS NULL THEN p_left
              ELSE pg_catalog.byteacat(p_left, p_right) END
$$;

DO $$
DECLARE
  p record;
BEGIN
  FOR p IN SELECT * FROM (VALUES ('text', 'text'), ('text', 'anynonarray'), ('anynonarray', 'text'),
      ('oracle.varchar2', 'oracle.varchar2'), ('oracle.nvarchar2', 'oracle.nvarchar2'),
      ('bytea', 'bytea')) AS v(a, b)
  LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_operator
                   WHERE oprname = '||' AND oprnamespace = '"SYS"'::regnamespace
                     AND oprleft = p.a::regtype AND oprright = p.b::regtype) THEN
      EXECUTE pg_catalog.format(
        'CREATE OPERATOR "SYS".|| (LEFTARG = %s, RIGHTARG = %s, FUNCTION = "SYS".ora_concat)',
        p.a, p.b);
    END IF;
  END LOOP;
END
$$;

-- A number stored in a VARCHAR2 or NVARCHAR2, or cast to one, is its Oracle text too.
CREATE OR REPLACE FUNCTION "SYS".ora_number_varchar2(p_value numeric) RETURNS oracle.varchar2
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_number_text(p_value)::oracle.varchar2
$$;

CREATE OR REPLACE FUNCTION "SYS".ora_number_nvarchar2(p_value numeric) RETURNS oracle.nvarchar2
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT "SYS".ora_number_text(p_value)::oracle.nvarchar2
$$;

DO $$
DECLARE
  t record;
  c oid;
BEGIN
  FOR t IN SELECT * FROM (VALUES ('oracle.varchar2', '"SYS".ora_number_varchar2(numeric)'),
      ('oracle.nvarchar2', '"SYS".ora_number_nvarchar2(numeric)')) AS v(target, func)
  LOOP
    SELECT oid INTO c FROM pg_catalog.pg_cast
     WHERE castsource = 'numeric'::regtype AND casttarget = t.target::regtype;
    CONTINUE WHEN c IS NOT NULL AND (SELECT castfunc FROM pg_catalog.pg_cast WHERE oid = c)
                                     = t.func::regprocedure;
    IF c IS NOT NULL THEN
      IF EXISTS (SELECT 1 FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_extension e
                   ON d.refclassid = 'pg_extension'::regclass AND d.refobjid = e.oid
                 WHERE d.classid = 'pg_cast'::regclass AND d.objid = c AND e.extname = 'orafce') THEN
        EXECUTE pg_catalog.format('ALTER EXTENSION orafce DROP CAST (numeric AS %s)', t.target);
      END IF;
      EXECUTE pg_catalog.format('DROP CAST (numeric AS %s)', t.target);
    END IF;
    EXECUTE pg_catalog.format('CREATE CAST (numeric AS %s) WITH FUNCTION %s AS IMPLICIT',
                              t.target, t.func);
  END LOOP;
END
$$;

------------------------------------------------------------------------------------------------------
-- GREATEST and LEAST of numbers and texts: a later argument takes the first one's type, as Oracle
-- converts it. Beside a number a text is read as a number (ORA-01722 when it is none); beside a
-- text a number, a date or a zoned value is written as TO_CHAR writes it, and the texts compare as
-- texts. A number literal is an integer to the server: a text beside it is still read as any
-- number. Each form names its model's type exactly, so it wins over ora_like(anycompatible, ...);
-- two texts of one type keep that type.
CREATE OR REPLACE FUNCTION "SYS".ora_text_number(p_value text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
  -- The server's words for no number and the infinities are no number to Oracle.
  IF pg_catalog.btrim(p_value) ~* '^[-+]?(nan|inf|infinity)$' THEN
    RAISE EXCEPTION USING MESSAGE = 'ORA-01722: invalid number', ERRCODE = '22P02';
  END IF;
  RETURN pg_catalog.btrim(p_value)::numeric;
EXCEPTION WHEN invalid_text_representation THEN
  RAISE EXCEPTION USING MESSAGE = 'ORA-01722: invalid number', ERRCODE = '22P02';
END
$$;

DO $$
DECLARE
  p record;
BEGIN
  FOR p IN SELECT * FROM (VALUES
      ('text', 'numeric', 'numeric', '"SYS".ora_text_number(p_value)'),
      ('text', 'integer', 'numeric', '"SYS".ora_text_number(p_value)'),
      ('text', 'bigint', 'numeric', '"SYS".ora_text_number(p_value)'),
      ('text', 'smallint', 'numeric', '"SYS".ora_text_number(p_value)'),
      ('text', 'double precision', 'double precision', '"SYS".ora_text_number(p_value)::double precision'),
      ('text', 'real', 'real', '"SYS".ora_text_number(p_value)::real'),
      ('text', 'text', 'text', 'p_value'),
      ('varchar', 'varchar', 'varchar', 'p_value'),
      ('bpchar', 'bpchar', 'bpchar', 'p_value'),
      ('numeric', 'text', 'text', '"SYS".ora_number_text(p_value)'),
      ('integer', 'text', 'text', 'p_value::text'),
      ('bigint', 'text', 'text', 'p_value::text'),
      ('smallint', 'text', 'text', 'p_value::text'),
      ('double precision', 'text', 'text', 'p_value::text'),
      ('timestamp', 'text', 'text', 'oracle.to_char(p_value)'),
      ('"SYS".timestamp_tz', 'text', 'text', '"SYS".to_char(p_value)')) AS v(arg, model, result, body)
  LOOP
    EXECUTE pg_catalog.format(
      'CREATE OR REPLACE FUNCTION "SYS".ora_like(p_value %s, p_model %s) RETURNS %s '
      'LANGUAGE sql STABLE PARALLEL SAFE AS $f$ SELECT %s $f$', p.arg, p.model, p.result, p.body);
  END LOOP;
END
$$;

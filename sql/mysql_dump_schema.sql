-- 乡簿系统 base schema (MySQL / MariaDB, utf8mb4).
-- Load into an empty database:  mariadb orvel < sql/mysql_dump_schema.sql
-- Standalone mode builds its SQLite file from the CREATE TABLE statements below; features add
-- their own tables and columns when first used.

SET NAMES utf8mb4;

-- Accounts
CREATE TABLE `users` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `username` varchar(64) NOT NULL,
  `password_hash` varchar(255) NOT NULL,
  `display_name` varchar(64) NOT NULL DEFAULT '',
  `role` enum('admin','staff','viewer') NOT NULL DEFAULT 'staff',
  `status` tinyint NOT NULL DEFAULT 1,
  `created_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_users_username` (`username`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `app_settings` (
  `k` varchar(64) NOT NULL,
  `v` text,
  PRIMARY KEY (`k`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Household register
CREATE TABLE `houses` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `building` varchar(64) NOT NULL DEFAULT '',
  `unit` varchar(32) NOT NULL DEFAULT '',
  `room_no` varchar(32) NOT NULL DEFAULT '',
  `address` varchar(255) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_building` (`building`,`unit`,`room_no`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `households` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `house_id` int unsigned DEFAULT NULL,
  `household_no` varchar(64) NOT NULL DEFAULT '',
  `head_name` varchar(64) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  `group_id` int unsigned DEFAULT NULL,
  `actual_address` varchar(255) NOT NULL DEFAULT '',
  `is_vacant` tinyint NOT NULL DEFAULT 0,
  `is_separated` tinyint NOT NULL DEFAULT 0,
  `deleted_at` datetime DEFAULT NULL,
  `created_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  `updated_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_house` (`house_id`),
  KEY `idx_household_no` (`household_no`),
  KEY `idx_group` (`group_id`),
  KEY `idx_head_name` (`head_name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `residents` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `household_id` int unsigned DEFAULT NULL,
  `name` varchar(64) NOT NULL,
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `gender` varchar(8) NOT NULL DEFAULT '未知',
  `birth_date` date DEFAULT NULL,
  `relation` varchar(32) NOT NULL DEFAULT '',
  `ethnicity` varchar(32) NOT NULL DEFAULT '',
  `education` varchar(32) NOT NULL DEFAULT '',
  `identity_info` varchar(255) NOT NULL DEFAULT '',
  `work_info` varchar(255) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  `life_status` varchar(16) DEFAULT '在世',
  `death_date` date DEFAULT NULL,
  `death_cause` varchar(255) NOT NULL DEFAULT '',
  `death_remark` varchar(500) NOT NULL DEFAULT '',
  `last_household_id` int unsigned DEFAULT NULL,
  `deleted_at` datetime DEFAULT NULL,
  `created_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  `updated_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_household` (`household_id`),
  KEY `idx_id_card` (`id_card`),
  KEY `idx_name` (`name`),
  KEY `idx_phone` (`phone`),
  KEY `idx_last_household` (`last_household_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Special registers
CREATE TABLE `veterans` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `resident_id` int unsigned DEFAULT NULL,
  `name` varchar(64) NOT NULL DEFAULT '',
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `gender` varchar(8) NOT NULL DEFAULT '',
  `enlist_date` date DEFAULT NULL,
  `discharge_date` date DEFAULT NULL,
  `military_type` varchar(64) NOT NULL DEFAULT '',
  `rank_title` varchar(64) NOT NULL DEFAULT '',
  `disability_level` varchar(32) NOT NULL DEFAULT '',
  `merit_info` varchar(255) NOT NULL DEFAULT '',
  `address` varchar(255) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_resident` (`resident_id`),
  KEY `idx_id_card` (`id_card`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `party_members` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `resident_id` int unsigned DEFAULT NULL,
  `name` varchar(64) NOT NULL DEFAULT '',
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `gender` varchar(8) NOT NULL DEFAULT '',
  `party_branch` varchar(128) NOT NULL DEFAULT '',
  `join_date` date DEFAULT NULL,
  `party_status` varchar(32) NOT NULL DEFAULT '',
  `duty` varchar(128) NOT NULL DEFAULT '',
  `address` varchar(255) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_resident` (`resident_id`),
  KEY `idx_id_card` (`id_card`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `dibao_households` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `household_id` int unsigned DEFAULT NULL,
  `head_name` varchar(64) NOT NULL DEFAULT '',
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `member_count` int NOT NULL DEFAULT 0,
  `category` varchar(64) NOT NULL DEFAULT '',
  `monthly_amount` decimal(12,2) NOT NULL DEFAULT 0,
  `start_date` date DEFAULT NULL,
  `address` varchar(255) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_household` (`household_id`),
  KEY `idx_id_card` (`id_card`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `tekun_households` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `household_id` int unsigned DEFAULT NULL,
  `head_name` varchar(64) NOT NULL DEFAULT '',
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `support_type` varchar(64) NOT NULL DEFAULT '',
  `monthly_amount` decimal(12,2) NOT NULL DEFAULT 0,
  `start_date` date DEFAULT NULL,
  `address` varchar(255) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_household` (`household_id`),
  KEY `idx_id_card` (`id_card`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `disabled_persons` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `resident_id` int unsigned DEFAULT NULL,
  `name` varchar(64) NOT NULL DEFAULT '',
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `gender` varchar(8) NOT NULL DEFAULT '',
  `disability_type` varchar(64) NOT NULL DEFAULT '',
  `disability_level` varchar(32) NOT NULL DEFAULT '',
  `certificate_no` varchar(64) NOT NULL DEFAULT '',
  `nursing_amount` decimal(12,2) NOT NULL DEFAULT 0,
  `living_amount` decimal(12,2) NOT NULL DEFAULT 0,
  `address` varchar(255) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_resident` (`resident_id`),
  KEY `idx_id_card` (`id_card`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Logs and history
CREATE TABLE `op_logs` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `user_id` int unsigned DEFAULT NULL,
  `action` varchar(64) NOT NULL DEFAULT '',
  `target_type` varchar(64) NOT NULL DEFAULT '',
  `target_id` int unsigned DEFAULT NULL,
  `detail` varchar(1000) NOT NULL DEFAULT '',
  `created_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_created` (`created_at`),
  KEY `idx_user` (`user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `change_logs` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `entity_type` varchar(32) NOT NULL DEFAULT '',
  `entity_id` int unsigned DEFAULT NULL,
  `action` varchar(32) NOT NULL DEFAULT '',
  `field_name` varchar(64) NOT NULL DEFAULT '',
  `old_value` text,
  `new_value` text,
  `detail` text,
  `user_id` int unsigned DEFAULT NULL,
  `created_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_entity` (`entity_type`,`entity_id`),
  KEY `idx_action` (`action`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `attachments` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `entity_type` varchar(32) NOT NULL DEFAULT '',
  `entity_id` int unsigned DEFAULT NULL,
  `category` varchar(64) NOT NULL DEFAULT '',
  `file_name` varchar(255) NOT NULL DEFAULT '',
  `stored_name` varchar(255) NOT NULL DEFAULT '',
  `file_size` bigint NOT NULL DEFAULT 0,
  `mime_type` varchar(128) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  `user_id` int unsigned DEFAULT NULL,
  `created_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_entity` (`entity_type`,`entity_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `visit_records` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `household_id` int unsigned DEFAULT NULL,
  `resident_id` int unsigned DEFAULT NULL,
  `visit_date` date DEFAULT NULL,
  `visit_type` varchar(64) NOT NULL DEFAULT '',
  `reason` varchar(500) NOT NULL DEFAULT '',
  `result` varchar(500) NOT NULL DEFAULT '',
  `next_follow_date` date DEFAULT NULL,
  `staff_name` varchar(64) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  `user_id` int unsigned DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_household` (`household_id`),
  KEY `idx_resident` (`resident_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Office work
CREATE TABLE `notices` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `title` varchar(200) NOT NULL DEFAULT '',
  `content` text,
  `is_pinned` tinyint NOT NULL DEFAULT 0,
  `status` int NOT NULL DEFAULT 1,
  `user_id` int unsigned DEFAULT NULL,
  `created_at` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `grids` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `name` varchar(64) NOT NULL DEFAULT '',
  `code` varchar(32) NOT NULL DEFAULT '',
  `leader_user_id` int unsigned DEFAULT NULL,
  `leader_name` varchar(64) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  `buildings` varchar(1000) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `grid_staff` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `grid_id` int unsigned NOT NULL,
  `user_id` int unsigned NOT NULL,
  `is_leader` tinyint NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_grid_staff` (`grid_id`,`user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `grid_buildings` (
  `grid_id` int unsigned NOT NULL,
  `building` varchar(64) NOT NULL,
  UNIQUE KEY `uk_grid_building` (`grid_id`,`building`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `disputes` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `title` varchar(200) NOT NULL DEFAULT '',
  `category` varchar(64) NOT NULL DEFAULT '',
  `status` varchar(32) NOT NULL DEFAULT '',
  `household_id` int unsigned DEFAULT NULL,
  `resident_id` int unsigned DEFAULT NULL,
  `grid_id` int unsigned DEFAULT NULL,
  `contact_name` varchar(64) NOT NULL DEFAULT '',
  `contact_phone` varchar(32) NOT NULL DEFAULT '',
  `content` text,
  `result` text,
  `handler_name` varchar(64) NOT NULL DEFAULT '',
  `occur_date` date DEFAULT NULL,
  `close_date` date DEFAULT NULL,
  `remark` varchar(500) NOT NULL DEFAULT '',
  `user_id` int unsigned DEFAULT NULL,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `village_groups` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `name` varchar(64) NOT NULL DEFAULT '',
  `code` varchar(32) NOT NULL DEFAULT '',
  `leader_name` varchar(64) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  `sort_order` int NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Family links and benefits
CREATE TABLE `resident_links` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `household_id` int unsigned DEFAULT NULL,
  `resident_id` int unsigned NOT NULL,
  `related_id` int unsigned NOT NULL,
  `relation` varchar(32) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_resident` (`resident_id`),
  KEY `idx_related` (`related_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `resident_benefits` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `resident_id` int unsigned DEFAULT NULL,
  `household_id` int unsigned DEFAULT NULL,
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `name` varchar(64) NOT NULL DEFAULT '',
  `benefit_type` varchar(64) NOT NULL DEFAULT '',
  `benefit_label` varchar(128) NOT NULL DEFAULT '',
  `category` varchar(64) NOT NULL DEFAULT '',
  `amount` decimal(12,2) NOT NULL DEFAULT 0,
  `unit` varchar(32) NOT NULL DEFAULT '',
  `start_date` date DEFAULT NULL,
  `end_date` date DEFAULT NULL,
  `year` int DEFAULT NULL,
  `source` varchar(32) NOT NULL DEFAULT '',
  `source_ref` varchar(128) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_resident` (`resident_id`),
  KEY `idx_id_card` (`id_card`),
  KEY `idx_type` (`benefit_type`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `head_onecards` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `household_id` int unsigned DEFAULT NULL,
  `group_name` varchar(64) NOT NULL DEFAULT '',
  `head_name` varchar(64) NOT NULL DEFAULT '',
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `card_no` varchar(64) NOT NULL DEFAULT '',
  `bank_name` varchar(128) NOT NULL DEFAULT '',
  `bank_account` varchar(64) NOT NULL DEFAULT '',
  `status` varchar(32) NOT NULL DEFAULT '',
  `issue_date` date DEFAULT NULL,
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_household` (`household_id`),
  KEY `idx_id_card` (`id_card`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `farm_subsidies` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `household_id` int unsigned DEFAULT NULL,
  `year` int DEFAULT NULL,
  `village` varchar(64) NOT NULL DEFAULT '',
  `group_name` varchar(64) NOT NULL DEFAULT '',
  `household_name` varchar(64) NOT NULL DEFAULT '',
  `id_card` varchar(32) NOT NULL DEFAULT '',
  `phone` varchar(32) NOT NULL DEFAULT '',
  `land_area` decimal(14,4) NOT NULL DEFAULT 0,
  `plant_area` decimal(14,4) NOT NULL DEFAULT 0,
  `early_rice` decimal(14,4) NOT NULL DEFAULT 0,
  `middle_rice` decimal(14,4) NOT NULL DEFAULT 0,
  `late_rice` decimal(14,4) NOT NULL DEFAULT 0,
  `ratoon_rice` decimal(14,4) NOT NULL DEFAULT 0,
  `subsidy_amount` decimal(12,2) NOT NULL DEFAULT 0,
  `planter_name` varchar(64) NOT NULL DEFAULT '',
  `remark` varchar(500) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `idx_household` (`household_id`),
  KEY `idx_year` (`year`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Create a table
CREATE TABLE users (
  id SERIAL PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  created_at TIMESTAMP DEFAULT now()
);

/* select */
SELECT u.id, COUNT(*) AS n
FROM users u
LEFT JOIN orders o ON o.user_id = u.id
WHERE u.name LIKE 'A%' AND o.total > 10.5
GROUP BY u.id
HAVING COUNT(*) > 1
ORDER BY n DESC;
